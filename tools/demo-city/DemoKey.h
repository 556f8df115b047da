// The demo edition's signing key: one fixed Ed25519 pair, derived in the code from a fixed text, so every
// demo city trusts it and every next edition of one is signed with it. It signs demo data only: anyone
// can derive its secret half from this file.
#pragma once

#include "edition/EditionKeys.h"

namespace tl::demo {

edition::KeyPair demoKeyPair();

} // namespace tl::demo
