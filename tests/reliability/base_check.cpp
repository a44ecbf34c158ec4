// tests/reliability/base_check.cpp
#include "tests/reliability/base_check.h"

#include <memory>
#include <sstream>

#include "app/message_rec.h"
#include "engine/btree.h"
#include "engine/isam.h"

namespace lettrium::reliability {

std::string MessageText(std::uint16_t conf, const std::string& number, const std::string& subject,
                        std::size_t textLength) {
  return std::to_string(conf) + "/" + number + " " + subject + "|" + std::to_string(textLength);
}

BaseContents CheckBase(const std::string& dosName) {
  using namespace engine;
  BaseContents out;
  FileBlockHandle fb = nullptr;
  IsamOpen(fb, dosName, false, false, false, false);
  if (!IsamOK) {
    out.openError = IsamError;
    IsamClearError();
    return out;
  }
  out.opened = true;
  std::ostringstream problems;
  const std::int32_t records = IsamUsedRecs(fb);
  if (!Ok(CheckFreeChain(*fb, 0))) problems << "data free chain; ";
  for (int k = 1; k <= app::kMessageKeyCount; ++k) {
    int height = 0;
    std::int32_t pages = 0;
    if (!Ok(CheckTree(*fb, k, height, pages))) problems << "tree of key " << k << "; ";
    if (!Ok(CheckFreeChain(*fb, k))) problems << "free chain of key " << k << "; ";
    if (IsamUsedKeys(fb, k) != records)
      problems << "key " << k << " holds " << IsamUsedKeys(fb, k) << " entries for " << records << " records; ";
  }
  auto rec = std::make_unique<app::MessageRec>();
  std::int32_t ref = 0;
  std::string key;
  IsamSearchKey(fb, 1, ref, key);
  std::int32_t walked = 0;
  while (IsamOK && walked <= records) {
    ++walked;
    std::uint16_t length = sizeof(app::MessageRec);
    IsamGetVarRec(fb, ref, rec.get(), length);
    if (!IsamOK) {
      problems << "record " << ref << " unreadable (" << IsamError << "); ";
      IsamClearError();
    } else {
      if (!app::SanitizeMessage(*rec, length)) problems << "record " << ref << " too short; ";
      for (int k = 1; k <= app::kMessageKeyCount; ++k)
        if (!IsamKeyExists(fb, k, ref, app::BuildMessageKey(*rec, k)))
          problems << "record " << ref << " lacks key " << k << "; ";
      IsamClearError();
      out.messages.insert(MessageText(rec->confNumber, rec->msgNumber.Str(), rec->subject.Str(), rec->textLength));
    }
    IsamNextKey(fb, 1, ref, key);
  }
  IsamClearError();
  if (walked != records) problems << "key 1 walks " << walked << " records of " << records << "; ";
  IsamClose(fb);
  if (!IsamOK) problems << "close failed (" << IsamError << "); ";
  IsamClearError();
  out.problems = problems.str();
  return out;
}

}  // namespace lettrium::reliability
