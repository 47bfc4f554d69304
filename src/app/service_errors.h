#pragma once

#include <QString>

// What the player reads for an error code of the game service. The codes are the service's
// words, not the player's: a known one reads in the interface language, an unknown one as a
// general failure, and the code itself is never shown.
namespace ServiceErrors {

// The reason after a failure's opening ("No se ha podido enviar la solicitud: …"), lower case;
// an empty code means no answer came at all.
QString reason(const QString &code, const QString &language);

// The lobby's sentence for a refused join, or empty for a code it has no sentence of its own for.
QString join_refusal(const QString &code, const QString &language);

} // namespace ServiceErrors
