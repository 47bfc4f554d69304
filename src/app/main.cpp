/*
 * Starts the application; its third argument is true only when KOLVEY_QA_BUILD is defined.
 */
#include "app/application.h"

int main(int argc, char **argv)
{
#ifdef KOLVEY_QA_BUILD
    return Application::run(argc, argv, true);
#else
    return Application::run(argc, argv, false);
#endif
}
