// app/qwk_import.cpp: the QWK import (placeholder: imports nothing yet).
#include "app/qwk_import.h"

#include "app/message_base.h"

namespace lettrium::app {

void ImportDriverInit(MessageBase& base, std::string_view packetFileName) {
  (void)base;
  (void)packetFileName;
}

}  // namespace lettrium::app
