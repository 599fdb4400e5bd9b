#pragma once

#include "ic/identity/delegation_chain.h"

#include <QString>

namespace ic {

// Decodes the "del" value of a sign-in link (after the link's own query decoding): it
// is percent-decoded once more and parsed as JSON, which gives either the chain object
// or a JSON text holding it, parsed again. So a value percent-encoded once or twice
// gives the same chain. Throws ic::Error (InvalidInput) on anything else.
DelegationChain decodeDelegationText(QStringView text);

} // namespace ic
