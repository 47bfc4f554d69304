/*
 * Creates the Android bridge on the first call and returns that same pointer afterwards.
 */
#include "android_runtime.h"

#if defined(Q_OS_ANDROID)
AndroidRuntime *create_jni_android_runtime();
#endif

AndroidRuntime *AndroidRuntime::platform()
{
#if defined(Q_OS_ANDROID)
    static AndroidRuntime *runtime = create_jni_android_runtime();
    return runtime;
#else
    return nullptr;
#endif
}
