// Without a registry the settings live in .reg text files under the user's
// configuration directory.
#include "settings/registry_store.h"

namespace qv {

std::unique_ptr<RegistryStore> CreateRegistryStore(const EnvLookup& env) {
  return CreateFileRegistryStore(DefaultRegistryBaseDir(env));
}

}  // namespace qv
