// common/file_routines.h: thin routines over the DOS file and directory services.
#pragma once

#include "platform/rtl/pstring.h"

namespace lettrium::common {

// True when path names an existing directory. The current drive and the current directories
// of every drive are left as they were.
bool DirectoryExists(const rtl::ShortString& path);

}  // namespace lettrium::common
