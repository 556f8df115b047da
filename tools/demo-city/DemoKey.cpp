/*
 * The SHA-256 of a fixed text is the seed, so each call yields the same pair.
 */
#include "DemoKey.h"

#include "edition/Manifest.h"

namespace tl::demo {

edition::KeyPair demoKeyPair()
{
    return edition::keyPairFromSeed(edition::sha256("telmaris demo edition signing key"));
}

} // namespace tl::demo
