// tests/reliability/base_check.cpp
#include "tests/reliability/base_check.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/base/message_rec.h"
#include "engine/btree.h"
#include "app/state/program_state.h"
#include "engine/isam.h"
#include "platform/rtl/run_error.h"

namespace lettrium::reliability {

// Checks a message base through the engine and gives tests what they need to compare it with the
// packet it came from. CheckBase notes each disagreement in one string and carries on, so a single
// run shows them all; only a failed open ends it early. PacketOrder and CheckBase write a
// message's number in the same "conf/number" form, which is what lets IsPrefix match the two.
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
    // IsamOK and IsamError are the engine's shared status, so the code is copied before it is
    // cleared.
    out.openError = IsamError;
    IsamClearError();
    return out;
  }
  out.opened = true;
  std::ostringstream problems;
  // A message takes one or more sections of the data file; key 1 counts the messages.
  const std::int32_t records = IsamUsedKeys(fb, 1);
  // Chain 0 belongs to the data file, chains 1 and up to the keys.
  if (!Ok(CheckFreeChain(*fb, 0))) problems << "data free chain; ";
  for (int k = 1; k <= app::kMessageKeyCount; ++k) {
    int height = 0;
    std::int32_t pages = 0;
    if (!Ok(CheckTree(*fb, k, height, pages))) problems << "tree of key " << k << "; ";
    if (!Ok(CheckFreeChain(*fb, k))) problems << "free chain of key " << k << "; ";
    if (IsamUsedKeys(fb, k) != records)
      problems << "key " << k << " holds " << IsamUsedKeys(fb, k) << " entries for " << records << " messages; ";
  }
  auto rec = std::make_unique<app::MessageRec>();
  std::int32_t ref = 0;
  std::string key;
  IsamSearchKey(fb, 1, ref, key);
  std::int32_t walked = 0;
  // One step more than records is allowed, so a key chain that loops still ends and shows up: with
  // 3 records, walked stops at 4 and the count check below reports it.
  while (IsamOK && walked <= records) {
    ++walked;
    std::uint16_t length = sizeof(app::MessageRec);
    IsamGetVarRec(fb, ref, rec.get(), length);
    if (!IsamOK) {
      problems << "record " << ref << " unreadable (" << IsamError << "); ";
      IsamClearError();
    } else {
      // A record that is too short is reported but still has its keys checked and is still listed.
      if (!app::SanitizeMessage(*rec, length)) problems << "record " << ref << " too short; ";
      for (int k = 1; k <= app::kMessageKeyCount; ++k)
        if (!IsamKeyExists(fb, k, ref, app::BuildMessageKey(*rec, k)))
          problems << "record " << ref << " lacks key " << k << "; ";
      IsamClearError();
      out.messages.insert(MessageText(rec->confNumber, rec->msgNumber.Str(), rec->subject.Str(), rec->textLength));
      out.numbers.insert(std::to_string(rec->confNumber) + "/" + rec->msgNumber.Str());
      out.keyOrder.push_back(std::to_string(rec->confNumber) + "/" + rec->msgNumber.Str());
    }
    IsamNextKey(fb, 1, ref, key);
  }
  // The walk normally ends with IsamOK false; clearing it here leaves the test after IsamClose to
  // report the close alone.
  IsamClearError();
  if (walked != records) problems << "key 1 walks " << walked << " messages of " << records << "; ";
  IsamClose(fb);
  if (!IsamOK) problems << "close failed (" << IsamError << "); ";
  IsamClearError();
  out.problems = problems.str();
  return out;
}

void EndProgram() {
  while (rtl::ExitProcedure p = rtl::ExitProc()) {
    // The slot is emptied before the call so that a handler can put the next one there. Left
    // filled, a handler that did not touch it would run forever.
    rtl::ExitProc() = nullptr;
    p();
  }
  app::FreeProgramBuffers();
}

bool MakePacket(const std::string& hostPath, const std::string& args) {
#ifdef QWKMAKE
  // The paths are quoted to keep their spaces, while args is left for the shell to split. Without
  // QWKMAKE the function returns false.
  const std::string command = std::string(QWKMAKE) + " " + args + " --text '" + hostPath + ".TXT' '" + hostPath + "'";
  return std::system(command.c_str()) == 0;
#else
  (void)hostPath;
  (void)args;
  return false;
#endif
}

std::vector<std::string> PacketOrder(const std::string& textCopyPath) {
  std::vector<std::string> order;
  std::ifstream in(textCopyPath, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("MSG\t", 0) != 0) continue;
    std::vector<std::string> f;
    std::size_t at = 0;
    while (f.size() < 4) {
      // Cuts out the first four fields and ignores what follows: MSG, 2, x, 17 gives "2/17". A
      // line with fewer fields is skipped.
      const std::size_t tab = line.find('\t', at);
      f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (f.size() == 4) order.push_back(f[1] + "/" + f[3]);
  }
  return order;
}

bool IsPrefix(const std::multiset<std::string>& present, const std::vector<std::string>& order, std::size_t least,
              std::size_t most) {
  const std::size_t k = present.size();
  // The size test comes first, since begin() + k must stay within order. For order a, b, c the set
  // {b, a} passes and {a, c} does not; repeated entries must match in number too.
  if (k < least || k > most || k > order.size()) return false;
  return present == std::multiset<std::string>(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k));
}

}  // namespace lettrium::reliability
