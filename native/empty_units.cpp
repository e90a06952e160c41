// The unit table of a build without a translated dump: everything runs
// under the interpreter.
#include "core/recomp.h"

const recomp_unit *const recomp_units[32 * 4] = {};
const char *const recomp_rom_sha1 = nullptr;
