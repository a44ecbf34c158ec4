// app/base/message_base.cpp: the message base access object.
//
// Map: construction, create and open (with the index rebuild); the fileblock object's
// operations (keys, record storage, lock retries, error reports); adding with the duplicate
// question; reading, saving and deleting; navigation and positions; the message browser.
#include "app/base/message_base.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include "app/base/db_screens.h"
#include "app/state/program_state.h"
#include "app/state/settings.h"
#include "common/dialog_box.h"
#include "common/error_text.h"
#include "common/file_routines.h"
#include "common/message_boxes.h"
#include "common/raw_windows.h"
#include "engine/reindex.h"
#include "platform/dos/dos.h"
#include "platform/kit/date_time.h"
#include "platform/kit/text_format.h"
#include "platform/kit/video.h"
#include "platform/rtl/clock.h"

namespace lettrium::app {
namespace {

using engine::IsamCode;

// The duplicate question's answers.
constexpr kit::Command kAnswerYes = 201, kAnswerYesAll = 202, kAnswerNo = 203, kAnswerNoAll = 204;

// Used where this code finds a failure by itself, so that callers see it in IsamOK and IsamError
// just like one from the engine.
void SetCode(std::int16_t code) { engine::IsamSetResult(static_cast<IsamCode>(code)); }

// The current message is one buffer of the whole program, not a member, so each MessageBase reads
// into the same place. The pointer must be set before any method that uses it runs.
MessageRec& Current() { return *Program().currentMessage; }

int ExplodeDelay() { return Program().settings != nullptr ? Program().settings->explodeDelay : 0; }

std::mt19937& WaitRandom() {
  static std::mt19937 rng(static_cast<std::uint32_t>(rtl::Clock().MonotonicMs()));
  return rng;
}

// The path with its extension replaced (the extension is what follows the last '.' of the
// name part).
std::string WithExtension(std::string_view name, std::string_view ext) {
  // A dot counts only when it stands after the last separator: "BASE.DAT" with ".IX" becomes
  // "BASE.IX", but in "MAIL.OLD\BASE" the dot belongs to the directory and nothing is cut. An
  // empty ext just strips the extension.
  const std::size_t slash = name.find_last_of("\\:/");
  const std::size_t dot = name.find_last_of('.');
  std::string base(name);
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) base.resize(dot);
  return base + std::string(ext);
}

// Which of the base's files the host refuses to open for writing, and its DOS error; the
// engine's record names the first failure of the call, which may be a file it only looked for.
// The data file and no error (0) when each of them opens.
std::pair<std::string, std::uint16_t> RefusedFile(const std::string& dataFile) {
  for (const char* ext : {".DAT", ".IX", ".DIA"}) {
    const std::string f = WithExtension(dataFile, ext);
    // A file that does not exist is passed over, since the caller wants the one that is there but
    // refused.
    if (!kit::ExistFile(f)) continue;
    dos::Handle h = 0;
    // The probe denies nothing to others, so it fails on what another program or the file's
    // attributes forbid and not on a demand of its own.
    const dos::DosError e = dos::Open(f, dos::kOpenReadWrite | dos::kShareDenyNone, h);
    if (e != dos::kErrNone) return {f, e};
    dos::Close(h);
  }
  return {dataFile, 0};
}

std::string DateText(std::int32_t date) { return kit::DateToDateString("mm-dd-yy", date); }
std::string TimeText(std::int32_t time) { return kit::TimeToTimeString("hh:mm", time); }

}  // namespace

// Tests by opening the file with every kind of sharing denied, which cannot succeed while another
// program has it open. The handle is closed at once, so the answer describes the moment of the
// test. An access refusal counts as held; other errors, like a missing file, count as not held.
bool FileHeldOpen(const std::string& name) {
  if (!kit::ExistFile(name)) return false;
  dos::Handle h = 0;
  const dos::DosError e = dos::Open(name, dos::kOpenRead | dos::kShareDenyAll, h);
  if (e == dos::kErrNone) {
    dos::Close(h);
    return false;
  }
  return e == dos::kErrSharingViolation || e == dos::kErrLockViolation || e == dos::kErrAccessDenied;
}

bool AskTryLockAgain() {
  // Whatever the box does not count as a No means another try.
  return !common::DlgAnsweredNo(" Error! ", "A lock prevents the operation.  Try operation again?");
}

// ---- Construction, create and open

MessageBase::OperationScope::OperationScope(MessageBase& base) : base_(base) {
  // Only the outermost scope clears the flag. When AddMessage calls ReadCurrent, the depth goes
  // from 1 to 2 and reported_ survives, so one operation with several nested calls shows its
  // failure once.
  if (base_.depth_++ == 0) base_.reported_ = false;
}

MessageBase::OperationScope::~OperationScope() { --base_.depth_; }

void MessageBase::ShowOnce() {
  // Comes before the early return, so that damage is recorded even when the box itself is
  // suppressed.
  NoteDamage();
  if (reported_) return;
  if (Handle() == nullptr && engine::IsamError == engine::Num(IsamCode::kAccessUndefined)) {
    // Not open: the base's files can be asked which one the host refuses, and why.
    const auto [file, why] = RefusedFile(WithExtension(fileName_, ".DAT"));
    // When no file is refused, -1 is passed instead of 0, so that the box uses the engine's
    // recorded DOS error and not "not known".
    ShowDatabaseError(file, why != 0 ? why : -1);
  } else {
    ShowDatabaseError(fileName_);
  }
  reported_ = true;
  reportedCode_ = engine::IsamError;
}

MessageBase::MessageBase(std::string_view fileName) : fileName_(fileName) {}

MessageBase::~MessageBase() {
  if (Handle() == nullptr) return;
  const OperationScope scope(*this);
  // Must run before FileBlockDone, because NoteDamage does nothing once there is no open handle.
  NoteDamage();
  FileBlockDone();
  if (!engine::IsamOK) {
    // What the close could not write leaves the files marked too.
    if (damageCause_.empty()) damageCause_ = DamageCauseText(engine::IsamError, engine::IsamDosError());
    ShowOnce();
    common::DlgMessageBox(" Error! ", "The file " + fileName_ + " could not be closed.");
  }
  // The files stay marked for a rebuild; the user learns it now, not at the next start.
  if (!damageCause_.empty()) common::DlgMessageBox(" Error! ", DamagedAtCloseText(fileName_, damageCause_));
}

void MessageBase::NoteDamage() {
  // The first cause is kept, as later errors may only follow from it. If the files are marked
  // damaged but the last engine call succeeded, code 0 gives the general wording.
  if (!damageCause_.empty() || Handle() == nullptr || !FileBlockDamaged()) return;
  damageCause_ = engine::IsamOK ? DamageCauseText(0, 0) : DamageCauseText(engine::IsamError, engine::IsamDosError());
}

// Code 8108 with DOS error 0 gives "Isam Error # 8108 Out Of Memory". A DOS error adds its own
// text in brackets, without blanks at the end.
std::string DamageCauseText(std::int16_t code, std::uint16_t dosError) {
  if (code == 0) return "a write to its files failed";
  std::string why = "Isam Error # " + std::to_string(code) + " " + DatabaseErrorText(code);
  if (dosError != 0) {
    std::string reason(common::ErrorText(static_cast<std::int16_t>(dosError)));
    while (!reason.empty() && reason.back() == ' ') reason.pop_back();
    why += " (" + reason + ")";
  } else if (code == engine::Num(IsamCode::kWriteError)) {
    why += " (the disk is full)";   // DOS reports a full disk as a short write, without a code
  }
  return why;
}

std::string DamagedAtCloseText(std::string_view fileName, std::string_view cause) {
  return "The message base " + std::string(fileName) + " could not be written completely: " + std::string(cause) +
         ".  Its index must be rebuilt; Lettrium offers the rebuild the next time the base is opened.";
}

std::string RebuildDroppedText(std::int32_t kept, std::int32_t dropped, std::string_view logFile) {
  return "The index was rebuilt with " + std::to_string(kept) + " messages.  " + std::to_string(dropped) +
         " damaged records that could not be messages were dropped; the file " + std::string(logFile) +
         " lists them.";
}

// Create, open and rebuild all take their options from here, so the three agree on sharing and
// save mode. Without settings, save mode is off.
engine::OpenOptions MessageBase::Flags() const {
  engine::OpenOptions flags;
  flags.saveMode = Program().settings != nullptr && Program().settings->useSaveMode;
  // Shared exactly when the engine runs on a network: the engine's network type is fixed at
  // its start, whatever the setting says since.
  flags.netMode = engine::IsamNetType() != 0;
  return flags;
}

std::string MessageBase::NameWithoutExt() const {
  std::string n = WithExtension(fileName_, "");
  if (n.size() > 192) n.resize(192);
  return n;
}

bool MessageBase::CreateBase() {
  const OperationScope scope(*this);
  const std::string dat = WithExtension(fileName_, ".DAT");
  const std::string related[] = {fileName_, WithExtension(fileName_, ".IX"), WithExtension(fileName_, ".DIA"),
                                 WithExtension(fileName_, ".SAV")};
  // A base another station has open (or is rebuilding) is not erased under it.
  bool held = false;
  // Once one file is found held, the short circuit leaves the remaining ones unprobed.
  for (const std::string& f : related) held = held || FileHeldOpen(f);
  if (!held) {
    if (kit::ExistFile(fileName_)) {
      for (const std::string& f : related) common::EraseFileChecked(rtl::ShortString(f));
    } else {
      // OpenBase takes a .SAV file as the sign of a running rebuild and refuses the base, so a
      // leftover one must go before the new base is made.
      common::EraseFileChecked(rtl::ShortString(related[3]));   // a .SAV left by a crash
    }
  }
  // The order matters: the second test catches a file that could not be erased, and
  // FileBlockCreate runs only when nothing is held and the name is free.
  if (held || kit::ExistFile(fileName_) || !FileBlockCreate(NameWithoutExt(), kSectionLength, kMessageKeyCount,
                                                        MessageKeyDefs(), Flags())) {
    // When the engine itself has not failed, a sharing violation is set so that the caller finds
    // an error code; a code from FileBlockCreate is kept.
    if (held || engine::IsamOK) SetCode(engine::Num(engine::DosCode(dos::kErrSharingViolation)));
    common::DlgMessageBox(" Error! ", "The file " + fileName_ + " could not be created!");
    return false;
  }
  (void)dat;
  ClearMessageBuffers();
  return true;
}

bool MessageBase::OpenBase() {
  const OperationScope scope(*this);
  // Checked before the open, since during a rebuild the files may be incomplete and would look
  // like a missing or defective index.
  if (kit::ExistFile(WithExtension(fileName_, ".SAV"))) {
    common::DlgMessageBox(" Error! ",
                          "The database is currently being rebuilt by another user.  Please try again later.");
    return false;
  }
  if (!FileBlockOpen(NameWithoutExt(), Flags())) {
    const std::int16_t code = engine::IsamError;
    // An index whose header cannot be read (zeroed, torn) is as good as missing: the data file
    // alone rebuilds it.
    const bool headerUnreadable = code == engine::Num(IsamCode::kPageSizeIncompatible) ||
                                  code == engine::Num(IsamCode::kPageSizeTooSmall);
    // Just these codes lead to the rebuild question. Each other error is shown and ends the open,
    // because a new index would not cure it.
    if (code != engine::Num(IsamCode::kFileDefect) && code != engine::Num(IsamCode::kKeyLenTooSmall) &&
        !headerUnreadable) {
      ShowOnce();
      return false;
    }
    const char* question =
        code != engine::Num(IsamCode::kKeyLenTooSmall)
            ? "The database index is missing.  Rebuild it?"
            : "The maximum length of an index key has changed.  The index must be rebuilt.  Rebuild it?";
    if (common::DlgTwoButtonBox(" Error! ", question, "&Yes", "&No") != 1) return false;
    // No second open follows a successful rebuild: the code goes straight on to GoFirst, so
    // RebuildIndex has to leave the base open.
    if (!RebuildIndex()) {
      common::DlgMessageBox(" Error! ", "The database index could not be rebuilt!");
      return false;
    }
  }
  ClearMessageBuffers();
  // Its outcome does not decide the result: an empty base opens too, with currentRef_ at 0.
  GoFirst();
  return true;
}

bool MessageBase::RebuildIndex() {
  // Another station with the base open would go on writing into files the rebuild replaces.
  for (const char* ext : {".DAT", ".IX", ".DIA"}) {
    if (FileHeldOpen(WithExtension(fileName_, ext))) {
      SetCode(engine::Num(engine::DosCode(dos::kErrSharingViolation)));
      return false;
    }
  }
  // The window is a member because RebuildProgress, called while the engine works, writes the
  // counts into it. The labels start at column 17 and are 18 characters long, so the numbers
  // follow at column 35.
  OpenMessageWindow(statusWindow_, "Rebuilding database index...  Please wait.", 4, 0);
  if (statusWindow_) {
    const std::uint8_t attr = 0x70;
    statusWindow_->WriteClient(2, 17, "Working on Key #: ", attr);
    statusWindow_->WriteClient(3, 17, "Records Read    : ", attr);
    statusWindow_->WriteClient(4, 17, "Records Written : ", attr);
  }
  // Only what can be a message gets keys: a zeroed or foreign section is dropped and logged.
  const engine::RecordCheckFunc savedCheck = engine::RebuildRecordCheck;
  // The check is a global of the engine, so the former one is put back right after the call,
  // whether it succeeded or not.
  engine::RebuildRecordCheck = CouldBeMessage;
  const bool ok = FileBlockRebuild(NameWithoutExt(), kSectionLength, kMessageKeyCount, MessageKeyDefs(), true, Flags());
  engine::RebuildRecordCheck = savedCheck;
  const std::int32_t dropped = engine::RebuildRecordsDropped;
  if (!ok) ShowOnce();
  // Closing the window, the box and RecordCount come between the rebuild and the return, and
  // RecordCount calls the engine again. The saved state lets the caller see the rebuild's own
  // result.
  const engine::IsamErrorState result = engine::SaveErrorState();
  CloseMessageWindow(statusWindow_);
  if (ok && dropped > 0)
    common::DlgMessageBox(" Information ", RebuildDroppedText(RecordCount(), dropped, WithExtension(fileName_, ".MSG")));
  engine::RestoreErrorState(result);
  return ok;
}

// CreateBase shows a box for each of its failures, so a null result has already been reported and
// needs no second message.
MessageBasePtr MessageBaseCreate(std::string_view name) {
  MessageBasePtr base = common::HeapNew<MessageBase>(name);
  if (!base) {
    SetCode(engine::kOutOfMemory);
    common::DlgMessageBox(" Error! ", "The file " + std::string(name) + " could not be created!");
    return nullptr;
  }
  if (!base->CreateBase()) return nullptr;
  return base;
}

// A null result can also mean that the user declined the rebuild. Otherwise the reason has been
// shown here or in OpenBase.
MessageBasePtr MessageBaseOpen(std::string_view name) {
  MessageBasePtr base = common::HeapNew<MessageBase>(name);
  if (!base) {
    SetCode(engine::kOutOfMemory);
    ShowDatabaseError();
    return nullptr;
  }
  if (!base->OpenBase()) return nullptr;
  return base;
}

// ---- The fileblock object's operations

std::string MessageBase::BuildKey(const void* record, int key) {
  // The fileblock object handles records as untyped memory. This cast and those in the next two
  // methods hold only while each record passed in is a MessageRec.
  return BuildMessageKey(*static_cast<const MessageRec*>(record), key);
}

bool MessageBase::SameRecord(const void* a, const void* b) {
  return EqualRec(*static_cast<const MessageRec*>(a), *static_cast<const MessageRec*>(b));
}

std::uint16_t MessageBase::VarRecLength(const void* record) {
  // The length is worked out for each record, so a short message does not take the full record
  // size in the file.
  return StoredLength(*static_cast<const MessageRec*>(record));
}

std::int32_t MessageBase::LockWaitLimit() { return Program().lockWaitLimit; }

// Decides after a failed engine call whether to try it again. Class 1 ends the loop without a box
// and leaves the code to the caller, class 2 is a lock to wait for, and other classes are reported
// here.
bool MessageBase::AskLockRetry() {
  if (engine::IsamOK) return false;
  const int cls = engine::IsamErrorClass();
  if (cls == 1) return false;
  if (cls != 2) {
    ReportError();
    return false;
  }
  const std::int32_t limit = Program().lockWaitLimit;
  if (waitedMs_ < limit) {
    // The random length, from 1 to kLockWaitStep, keeps two waiting stations from retrying in
    // step. The last wait is cut to what remains: with a limit of 100 and 95 already waited, a 20
    // becomes 5, and the next failure asks the user. A limit of 0 asks at once.
    std::int32_t wait = 1 + static_cast<std::int32_t>(WaitRandom()() % kLockWaitStep);
    wait = std::min(wait, limit - waitedMs_);
    rtl::Delay(static_cast<std::uint32_t>(wait));
    waitedMs_ += wait;
    return true;
  }
  if (AskTryLockAgain()) {
    // Trying again grants the whole waiting time anew, not just one more attempt.
    waitedMs_ = 0;
    return true;
  }
  // The lock's code is replaced, so the box and the caller both see that the retries were given
  // up.
  SetCode(engine::kTooManyRetries);
  ReportError();
  return false;
}

void MessageBase::RebuildProgress(int key, std::int32_t read, std::int32_t written, const void*, std::uint16_t) {
  if (!statusWindow_ || !statusWindow_->IsShown()) return;
  char buf[16];
  const std::int32_t values[] = {key, read, written};
  for (int i = 0; i < 3; ++i) {
    // The fixed width of nine wipes the old digits when a count falls back for the next key: 42 is
    // written as seven blanks and "42".
    std::snprintf(buf, sizeof buf, "%9ld", static_cast<long>(values[i]));
    statusWindow_->WriteClient(2 + i, 35, buf, 0x70);
  }
  // The counts reach the terminal while the rebuild works, not at the next key wait; every
  // 256th record is often enough to watch and costs the rebuild nothing.
  if (read % 256 == 1) kit::Present();
}

void MessageBase::ReportError() {
  if (engine::IsamOK) return;
  NoteDamage();
  // The recovery below calls the engine again and would overwrite the error, so it is saved here
  // and put back at the end.
  const engine::IsamErrorState failed = engine::SaveErrorState();
  // One box per failure: the layers below may report the same code on their way out.
  if (!(reported_ && reportedCode_ == failed.error)) ShowDatabaseError(fileName_);
  // The current message no longer exists, so another one has to become current.
  if (failed.error == engine::kRecordDeleted) {
    GoFirst();
  } else if (failed.error == engine::kRecordModified) {
    // The screens show the stored version from now on, and the next save compares with it.
    if (ReadCurrent()) {
      if (Program().savedMessage != nullptr) *Program().savedMessage = Current();
    } else {
      GoFirst();
    }
  }
  // The failure stays pending for the caller: a save refused is not a success.
  engine::RestoreErrorState(failed);
  // Set after the recovery, because GoFirst and ReadCurrent open scopes of their own, which clear
  // the flag when no operation is running around them. SaveCurrent and DeleteCurrent look at it to
  // avoid a second box.
  reported_ = true;
  reportedCode_ = failed.error;
}

// Returns 0 when access is refused or the read fails, so the caller must look at the engine's
// error to learn why.
std::uint16_t MessageBase::StoredRecLength(std::int32_t ref) {
  if (!MayAccess()) return 0;
  waitedMs_ = 0;
  std::uint16_t length = 0;
  for (;;) {
    // The loop ends on success or as soon as AskLockRetry declines; waitedMs_ was set to 0 so that
    // an earlier call's waits do not count here.
    TryOnce([&] { engine::IsamVarRecLength(Handle(), ref, length); });
    if (engine::IsamOK || !AskLockRetry()) break;
  }
  return engine::IsamOK ? length : 0;
}

// On entry length is the room in record, on success the number of bytes read. After a failure it
// keeps the caller's value, so it says nothing about the contents.
void MessageBase::GetRecordAt(std::int32_t ref, void* record, std::uint16_t& length) {
  if (!MayAccess()) return;
  // Nothing longer than a message record is ever read into one.
  const std::uint16_t limit = std::min<std::uint16_t>(length, kMessageRecSize);
  waitedMs_ = 0;
  std::uint16_t got = limit;
  for (;;) {
    // The engine call may change got, so each try starts again from the full limit.
    got = limit;
    TryOnce([&] { engine::IsamGetVarRec(Handle(), ref, record, got); });
    if (engine::IsamOK || !AskLockRetry()) break;
  }
  if (engine::IsamOK) length = got;
}

void MessageBase::PutRecordAt(std::int32_t ref, const void* record) {
  if (!MayAccess()) return;
  Lock();
  // Without the lock nothing is written, and there is nothing to unlock.
  if (!engine::IsamOK) return;
  engine::IsamPutVarRec(Handle(), ref, record, VarRecLength(record));
  // Reported before Unlock, so that the box names the failure of the write whatever the unlocking
  // does to the engine's error. AddRecordData and DeleteRecordAt keep the same order.
  if (!engine::IsamOK) ReportError();
  Unlock();
}

void MessageBase::AddRecordData(std::int32_t& ref, const void* record) {
  Lock();
  if (!engine::IsamOK) return;
  engine::IsamAddVarRec(Handle(), ref, record, VarRecLength(record));
  if (!engine::IsamOK) ReportError();
  Unlock();
}

void MessageBase::DeleteRecordAt(std::int32_t ref) {
  Lock();
  if (!engine::IsamOK) return;
  engine::IsamDeleteVarRec(Handle(), ref);
  if (!engine::IsamOK) ReportError();
  Unlock();
}

void MessageBase::Rebuild(std::int32_t recordLength, std::int16_t keyCount, std::span<const engine::KeySpec> keys) {
  engine::RebuildFileBlock(FileBlockName(), recordLength, keyCount, keys, &engine::FileBlockObject::RebuildBuildKey);
  if (!engine::IsamOK) ReportError();
}

void MessageBase::RebuildConverting(std::int32_t newRecordLength, std::int16_t keyCount,
                                    std::span<const engine::KeySpec> keys, std::int32_t oldRecordLength,
                                    std::uint16_t growth) {
  // Unlike Rebuild, this passes each old record through ConvertRec, which fills the new record and
  // sets its length. The lambda carries this object into the engine's call.
  engine::RebuildFileBlockEx(FileBlockName(), newRecordLength, keyCount, keys, oldRecordLength, growth,
                             &engine::FileBlockObject::RebuildBuildKey,
                             [this](const void* oldRecord, void* newRecord, std::uint16_t& length) {
                               return ConvertRec(oldRecord, newRecord, length);
                             });
  if (!engine::IsamOK) ReportError();
}

// ---- Adding

void MessageBase::AskDuplicate(const MessageRec& stored, const MessageRec& incoming) {
  auto dlg = common::DlgInitCentered(15, 69, DialogSetColours(), " Warning! ", ExplodeDelay() > 0, ExplodeDelay(), false,
                                     true);
  if (!dlg) return;   // no dialog: the answer stays as it was
  dlg->AddText(2, 2, "A message with the message number " + incoming.msgNumber.Str() + " already exists.");
  dlg->AddText(3, 2, "Do you want to add this message to the database anyway?");
  dlg->AddText(5, 2, "Existing Message:");
  dlg->AddText(5, 35, "New Message:");
  const MessageRec* sides[2] = {&stored, &incoming};
  // The stored message goes on the left at column 2, the incoming one on the right at column 35,
  // with the same rows for easy comparison.
  for (int s = 0; s < 2; ++s) {
    const MessageRec& m = *sides[s];
    const int col = s == 0 ? 2 : 35;
    dlg->AddText(6, col, "Date: " + DateText(m.msgDate));
    dlg->AddText(7, col, "Time: " + TimeText(m.msgTime));
    // Cut to 25 characters: with the six of the label, the left side ends at column 32, clear of
    // the right side at column 35.
    dlg->AddText(8, col, "From: " + std::string(m.msgFrom.View().substr(0, 25)));
    dlg->AddText(9, col, "To..: " + std::string(m.msgTo.View().substr(0, 25)));
    dlg->AddText(10, col, "BBS.: " + std::string(m.bbsName.View().substr(0, 25)));
    dlg->AddText(11, col, "Conf: " + std::string(m.confName.View().substr(0, 25)));
  }
  const int row = dlg->ClientHeight();
  dlg->AddButton(row, 10, 9, "&Yes", kAnswerYes, true);
  dlg->AddButton(row, 22, 9, "Yes &All", kAnswerYesAll, false);
  dlg->AddButton(row, 34, 9, "&No", kAnswerNo, false);
  dlg->AddButton(row, 46, 9, "No A&ll", kAnswerNoAll, false);
  if (common::DlgFailedToCreate(*dlg)) return;
  // Escape, the done command and the close spot also answer Ask: the message is added.
  (void)common::DlgRun(*dlg, [&](kit::Command c) {
    // The answer is returned through duplicateMode_. kAsk and kNo settle this one message and the
    // next duplicate asks again; kYesAll and kNoAll stay in force for later calls.
    if (c == kAnswerYes || c == common::dlgcmd::kQuit || c == common::dlgcmd::kError) {
      duplicateMode_ = DuplicateMode::kAsk;
    } else if (c == kAnswerYesAll) {
      duplicateMode_ = DuplicateMode::kYesAll;
    } else if (c == kAnswerNo) {
      duplicateMode_ = DuplicateMode::kNo;
    } else if (c == kAnswerNoAll) {
      duplicateMode_ = DuplicateMode::kNoAll;
    } else {
      return common::DlgStep::kGoOn;
    }
    return common::DlgStep::kAccept;
  });
}

bool MessageBase::AddMessage() {
  const OperationScope scope(*this);
  MessageRec& cur = Current();
  SetTextLength(cur);
  const std::string k1 = BuildMessageKey(cur, 1);
  const bool exists = FileBlockKeyExists(1, 0, k1);
  // A class 1 code only says that the key was not found, which is the normal case for a new
  // message.
  if (!engine::IsamOK && engine::IsamErrorClass() != 1) {
    ShowOnce();
    return false;
  }
  if (exists) {
    if (duplicateMode_ == DuplicateMode::kNoAll) return false;
    // kNo is included because that answer was meant for one earlier message. kYesAll skips the
    // question and goes straight to the add.
    if (duplicateMode_ == DuplicateMode::kAsk || duplicateMode_ == DuplicateMode::kNo) {
      std::int32_t ref = 0;
      FileBlockFindKey(1, ref, k1);
      if (!engine::IsamOK) {
        ShowOnce();
        return false;
      }
      // From here on each way out must free this buffer, as nothing else owns it.
      auto* stored = static_cast<MessageRec*>(heap::GetMem(sizeof(MessageRec)));
      if (stored == nullptr) {
        SetCode(engine::kOutOfMemory);
        ShowDatabaseError();
        return false;
      }
      currentRef_ = ref;
      std::uint16_t length = kMessageRecSize;
      GetRecordAt(ref, stored, length);
      if (!engine::IsamOK) {
        ShowOnce();
        heap::FreeMem(stored);
        return false;
      }
      // Cleaned with the length really read, before its fields go on the screen, since the stored
      // record may be short or damaged.
      SanitizeMessage(*stored, length);
      AskDuplicate(*stored, cur);
      heap::FreeMem(stored);
      if (duplicateMode_ != DuplicateMode::kAsk && duplicateMode_ != DuplicateMode::kYesAll) return false;
    }
  }
  std::int32_t ref = 0;
  // The existence test may have left its code for a missing key behind; clearing it lets the check
  // after the add see the add alone.
  engine::IsamClearError();
  FileBlockAddRecord(ref, &cur);
  if (!engine::IsamOK) {
    ShowOnce();
    return false;
  }
  currentRef_ = ref;
  // Reads the message back, so that the buffer and the memo text show what the base now holds. If
  // this fails, the first message becomes current, but the result is still true because the
  // message was added.
  if (ReadCurrent()) {
    currentKey_ = KeyOfCurrent(currentKeyNr_);
  } else {
    GoFirst();
  }
  return true;
}

// ---- Reading, saving, deleting

bool MessageBase::ReadCurrent() {
  const OperationScope scope(*this);
  MessageRec& cur = Current();
  if (currentRef_ == 0) {
    SetCode(engine::Num(IsamCode::kNoMatchingKey));   // no current message: nothing to read, nothing to report
    return false;
  }
  std::uint16_t length = kMessageRecSize;
  GetRecordAt(currentRef_, &cur, length);
  if (!engine::IsamOK) {
    ShowOnce();
    return false;
  }
  const bool whole = SanitizeMessage(cur, length);
  // A link other than 0 marks a deleted record and takes precedence: a short record with link 0
  // gives kConsistency, a short one with link 7 gives kRecordDeleted.
  if (!whole || cur.engineLink != 0) {
    // A record too short to be a message, or one deleted by another station meanwhile.
    SetCode(cur.engineLink != 0 ? std::int16_t{engine::kRecordDeleted} : engine::Num(IsamCode::kConsistency));
    ShowOnce();
    if (!whole) cur.SetText("");
    // The memo is filled in this case too, so that it does not go on showing the text of the
    // message read before.
    TextToMemo(cur, Program().memoText);
    return false;
  }
  TextToMemo(cur, Program().memoText);
  return true;
}

bool MessageBase::SaveCurrent() {
  const OperationScope scope(*this);
  MessageRec& cur = Current();
  SetTextLength(cur);
  // savedMessage is the version the user started from. The update compares it with the stored
  // record, so a change made by another station meanwhile is noticed and not overwritten.
  FileBlockUpdateRecord(currentRef_, Program().savedMessage, &cur);
  if (!engine::IsamOK) {
    if (!reported_) ReportError();
    return false;
  }
  *Program().savedMessage = cur;
  // The edit may have changed a field the key is built from, and the next step through the index
  // starts from currentKey_.
  currentKey_ = KeyOfCurrent(currentKeyNr_);
  return true;
}

// Makes no other message current after a success; the caller has to move on before it reads again.
bool MessageBase::DeleteCurrent() {
  const OperationScope scope(*this);
  FileBlockDeleteRecord(currentRef_, &Current());
  if (!engine::IsamOK) {
    if (!reported_) ReportError();
    return false;
  }
  return true;
}

// ---- Navigation

void MessageBase::GoFirst() {
  const OperationScope scope(*this);
  // Without keys there is no index to search, so the position stays as it is.
  if (keyCount_ <= 0) return;
  // The search finds the first key not lower than the one given, so an empty key leads to the
  // lowest.
  currentKey_.clear();
  FileBlockSearchKey(currentKeyNr_, currentRef_, currentKey_);
  if (engine::IsamOK) {
    ReadCurrent();
  } else if (engine::IsamError == engine::Num(IsamCode::kNoKeyNoLarger)) {
    currentRef_ = 0;   // an empty base: no current message
  } else {
    ShowOnce();
  }
}

void MessageBase::GoLast() {
  const OperationScope scope(*this);
  GoFirst();
  if (currentRef_ == 0 || !engine::IsamOK) return;   // empty, or failed (as in GoNext)
  // Stepping back from the first key is meant to fail. Should another station have added lower
  // keys meanwhile, the loop simply walks past them until it reaches the start.
  for (;;) {
    FileBlockPrevKey(currentKeyNr_, currentRef_, currentKey_);
    if (!engine::IsamOK) break;
  }
  // After the start has been hit, the same call wraps round to the end. With the keys A, B and C,
  // GoFirst stands on A, the first step back fails, and this one gives C.
  if (engine::IsamError == engine::Num(IsamCode::kNoSmallerKey)) FileBlockPrevKey(currentKeyNr_, currentRef_, currentKey_);
  if (!engine::IsamOK) return;
  ReadCurrent();
}

bool MessageBase::GoNext(int keyNr, bool show) {
  const OperationScope scope(*this);
  // currentKey_ must be a key of index keyNr here, because the step starts from it together with
  // currentRef_.
  FileBlockNextKey(keyNr, currentRef_, currentKey_);
  if (engine::IsamError == engine::Num(IsamCode::kNoLargerKey)) {
    // After kNoLargerKey the repeated call begins again at the lowest key. In a base with one
    // message this leads back to that same message.
    FileBlockNextKey(keyNr, currentRef_, currentKey_);
    if (show && engine::IsamOK) common::DlgMessageBox(" Information ", "End of database.  Resetting to first record.");
  }
  // A step that failed (its error shown, or the lock question answered No) keeps the message;
  // reading it again would ask the same question once more.
  if (!engine::IsamOK) return false;
  return ReadCurrent();
}

bool MessageBase::GoPrev(int keyNr, bool show) {
  const OperationScope scope(*this);
  FileBlockPrevKey(keyNr, currentRef_, currentKey_);
  if (engine::IsamError == engine::Num(IsamCode::kNoSmallerKey)) {
    FileBlockPrevKey(keyNr, currentRef_, currentKey_);
    // The notice appears only when the wrap succeeded, so a failed step is not announced as a move
    // to the last record.
    if (show && engine::IsamOK)
      common::DlgMessageBox(" Information ", "Beginning of database.  Resetting to last record.");
  }
  if (!engine::IsamOK) return false;   // as in GoNext
  return ReadCurrent();
}

// Moves the index position alone: it neither reads the record nor wraps at an end nor shows a
// notice. Current() still holds the former message afterwards. A direction of 0 steps backwards.
bool MessageBase::StepKey(int keyNr, int direction) {
  const OperationScope scope(*this);
  if (direction > 0) {
    FileBlockNextKey(keyNr, currentRef_, currentKey_);
  } else {
    FileBlockPrevKey(keyNr, currentRef_, currentKey_);
  }
  return engine::IsamOK;
}

bool MessageBase::FindKeyExact(int keyNr, std::string_view key) {
  const OperationScope scope(*this);
  SetCurrentKey(key);
  // The search works on a local number, so currentRef_ keeps its message when the key is not
  // found, although currentKey_ already holds the key asked for.
  std::int32_t ref = 0;
  FileBlockFindKey(keyNr, ref, currentKey_);
  if (engine::IsamOK) {
    currentRef_ = ref;
    // The key was there but its record could not be read, so the position goes to the first
    // message and the search counts as failed.
    if (ReadCurrent()) return true;
    GoFirst();
    return false;
  }
  if (engine::IsamError != engine::Num(IsamCode::kNoMatchingKey)) ShowOnce();
  return false;
}

bool MessageBase::FindKeyAtLeast(int keyNr, std::string_view key) {
  const OperationScope scope(*this);
  SetCurrentKey(key);
  std::int32_t ref = 0;
  // currentKey_ goes in as the key sought and comes back as the key found. With "A" and "C" in the
  // index, "B" lands on "C", while "D" gives kNoKeyNoLarger and false without a box.
  FileBlockSearchKey(keyNr, ref, currentKey_);
  if (engine::IsamOK) {
    currentRef_ = ref;
    if (ReadCurrent()) return true;
    GoFirst();
    return false;
  }
  if (engine::IsamError != engine::Num(IsamCode::kNoKeyNoLarger)) ShowOnce();
  return false;
}

// This method and the thin ones that follow leave the current position and message alone and open
// no scope. The caller keeps its own ref and key and checks engine::IsamOK after the call.
void MessageBase::FindKeyEntry(int keyNr, std::int32_t& ref, std::string_view key) { FileBlockFindKey(keyNr, ref, key); }

void MessageBase::NextKeyEntry(int keyNr, std::int32_t& ref, std::string& key) { FileBlockNextKey(keyNr, ref, key); }

bool MessageBase::KeyEntryExists(int keyNr, std::int32_t ref, std::string_view key) {
  return FileBlockKeyExists(keyNr, ref, key);
}

void MessageBase::SearchKeyEntry(int keyNr, std::int32_t& ref, std::string& key) { FileBlockSearchKey(keyNr, ref, key); }

std::int32_t MessageBase::KeyEntries(int keyNr) { return FileBlockUsedKeys(keyNr); }

void MessageBase::ReadRecord(std::int32_t ref, MessageRec& rec) { FileBlockReadRecord(ref, &rec); }

void MessageBase::UpdateRecord(std::int32_t ref, const MessageRec& old, const MessageRec& now) {
  FileBlockUpdateRecord(ref, &old, &now);
}

void MessageBase::DeleteRecord(std::int32_t ref, const MessageRec& rec) { FileBlockDeleteRecord(ref, &rec); }

// The Look methods call the engine directly with the handle, so they do not go through the retry
// question in AskLockRetry or the reports here. The base must be open.
std::int32_t MessageBase::LookUsedKeys(int keyNr) { return engine::IsamUsedKeys(Handle(), keyNr); }

bool MessageBase::LookKeyExists(int keyNr, std::int32_t ref, std::string_view key) {
  return engine::IsamKeyExists(Handle(), keyNr, ref, key);
}

// As in GetRecordAt, length is the room on entry and the bytes read on return, but here nothing
// limits it, so the caller must not pass more than rec can hold.
void MessageBase::LookRecord(std::int32_t ref, MessageRec& rec, std::uint16_t& length) {
  engine::IsamGetVarRec(Handle(), ref, &rec, length);
}

bool MessageBase::IsNetwork() { return FileBlockIsNetwork(); }

bool MessageBase::Damaged() const { return FileBlockDamaged(); }

bool MessageBase::HasDuplicateKey(int keyNr) {
  const OperationScope scope(*this);
  // The key asked about is CurrentKey as the caller left it; the saved position has the
  // current message's own key, so that it can be found again.
  const std::string asked = currentKey_;
  PositionRec saved;
  // Overwrites currentKey_, which is why the key asked about was copied first.
  SavePosition(saved);
  bool duplicate = false;
  if (FindKeyExact(keyNr, asked)) {
    const std::string first = currentKey_;
    // Equal keys stand next to each other, so one step is enough. With 5, 5 and 7 in the index,
    // asking for 5 finds another 5 and gives true; asking for 7 finds no equal neighbour and gives
    // false.
    FileBlockNextKey(keyNr, currentRef_, currentKey_);
    duplicate = engine::IsamOK && currentKey_ == first;
  }
  // Runs whether or not a duplicate was found, as both the search and the step move the position
  // and may read another message into the buffer.
  RestorePosition(saved);
  return duplicate;
}

void MessageBase::SavePosition(PositionRec& out) {
  // The key is built anew from the message in the buffer, so the buffer must hold the message
  // currentRef_ points to; otherwise the saved pair does not match.
  currentKey_ = KeyOfCurrent(currentKeyNr_);
  out.ref = currentRef_;
  out.key = currentKey_;
  out.keyNr = currentKeyNr_;
}

void MessageBase::RestorePosition(const PositionRec& pos) {
  const OperationScope scope(*this);
  currentRef_ = pos.ref;
  currentKey_ = pos.key;
  currentKeyNr_ = pos.keyNr;
  // The search gets copies, which become the position only if it succeeds.
  std::int32_t ref = currentRef_;
  std::string key = currentKey_;
  FileBlockFindKeyStep(currentKeyNr_, ref, key, 0);
  // The saved entry may be gone, for example when another station deleted the message; the first
  // message then takes its place.
  if (!engine::IsamOK) {
    GoFirst();
    return;
  }
  currentRef_ = ref;
  currentKey_ = key;
  if (!ReadCurrent()) GoFirst();
}

std::int32_t MessageBase::RecordCount() {
  const OperationScope scope(*this);
  if (!MayAccess()) return 0;
  // The number of messages is taken from the entries of key 1, without reading records. A result
  // of 0 can also mean that access was refused.
  return FileBlockUsedKeys(1);
}

std::string MessageBase::KeyOfCurrent(int keyNr) {
  std::string k = BuildMessageKey(Current(), keyNr);
  // Cut to the longest key the index allows, since the result serves as currentKey_ and starts
  // later searches.
  if (k.size() > kMaxKeyLength) k.resize(kMaxKeyLength);
  return k;
}

}  // namespace lettrium::app
