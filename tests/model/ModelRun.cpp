/*
 * Drives the model test. Each random step changes the table through the cursor or through a second
 * process, or checks a narrowed view, and the same change is made to FModel, the map of rows the
 * table should hold. After every step CheckEverything compares the whole table with FModel and, in
 * multi-user mode, runs the external kdb check. A transaction is modelled by saving FModel and
 * FHighestId at its start and restoring them on a rollback. Any difference raises TModelFault
 * naming the last step.
 */
#include "ModelRun.h"

#include <cerrno>
#include <chrono>
#include <iostream>

#include "ConversingChild.h"
#include "ModelCursor.h"
#include "RunProcess.h"
#include "engine/base/KDBException.h"

namespace {

// Keys of the second process's rows lie far from the parent's.
constexpr int32_t KChildKeys = 1'000'000;

// Turns a day number into the engine's own text for a date, so the filters quote dates the way the
// engine writes them.
std::string DateText(int32_t day) {
  TKDBVariant value;
  value.SetAsKDBDate(day);
  return value.AsAnsiString();
}

}  // namespace

TModelRun::TModelRun(const TModelOptions& options)
    : FOptions(options), FPath(options.Folder + "/model.kdb"), FRandom(options.Seed) {
  // The database gets FFaults as its fault hook, so later steps can make its disk reads fail.
  FDatabase = std::make_unique<TCursorTestDatabase>(FPath, true, true, TKDBPassword{}, &FFaults);
  FDatabase->CreateTable(KModelTable, ModelFields(), ModelIndexes());
  FCursor = FDatabase->Open(KModelTable);
}

TModelRun::~TModelRun() = default;

void TModelRun::Run() {
  const auto start = std::chrono::steady_clock::now();
  // A value of 0 for Seconds or Steps means no limit on that count.
  auto timeLeft = [&] {
    return FOptions.Seconds == 0 ||
           std::chrono::steady_clock::now() - start < std::chrono::seconds(FOptions.Seconds);
  };
  while ((FOptions.Steps == 0 || FStep < FOptions.Steps) && timeLeft()) {
    ++FStep;
    Step();
    if (FOptions.Trace) std::cout << "step " << FStep << ": " << FLastStep << std::endl;
    // The whole table is checked after every step, including the steps that only read.
    CheckEverything();
  }
  // A transaction still open when the loop ends is committed and checked once more, so the run
  // ends with FModel matching committed data.
  if (FBeforeTransaction) {
    ++FStep;
    FLastStep = "commit at the end";
    FDatabase->Session.Commit(false);
    FBeforeTransaction.reset();
    CheckEverything();
  }
}

void TModelRun::Step() {
  // Shares out of 100: 26 insert, 4 failing insert, 20 update, 10 delete, 12 view or filter, 12
  // transaction, 6 reopen, 5 second process and 5 killed process.
  const int pick = FRandom.Number(1, 100);
  if (pick <= 26) return Insert();
  if (pick <= 30) return FailingInsert();
  if (pick <= 50) return Update();
  if (pick <= 60) return Delete();
  if (pick <= 72) return Filter();
  if (pick <= 84) return Transaction();
  // Inside a transaction the last 16 shares all become inserts.
  if (FBeforeTransaction) return Insert();  // the steps below need the changes committed
  if (pick <= 90) return Reopen();
  if (pick <= 95) return OtherProcess();
  return KilledProcess();
}

std::optional<int32_t> TModelRun::AnyKey() {
  if (FModel.empty()) return std::nullopt;
  auto at = FModel.begin();
  // Uniform over the model's rows; on an empty model the answer is nullopt and callers fall back
  // to Insert or a fresh code.
  std::advance(at, FRandom.Number(0, static_cast<int>(FModel.size()) - 1));
  return at->first;
}

bool TModelRun::Collides(const TModelRow& row, std::optional<int32_t> key) const {
  for (const auto& [other, existing] : FModel)
    if (other != key && (existing.K == row.K || existing.Code == row.Code)) return true;
  return false;
}

void TModelRun::ExpectRefusal(int32_t code, bool refused, const std::string& what) {
  // A refusal must come with a non-zero code and a message, and an accepted change with code 0.
  if (refused && code == 0) throw TModelFault(what + " was accepted though it breaks a unique index");
  if (!refused && code != 0)
    throw TModelFault(what + " was refused with code " + std::to_string(code) + ": " + FCursor->FErrorMessage);
  if (refused && FCursor->FErrorMessage.empty()) throw TModelFault(what + " was refused without a message");
}

void TModelRun::Insert() {
  // Now and then the K or the code of a row there is: the insert must be refused, and leave
  // nothing behind, its MEMO and BLOB included.
  const std::optional<int32_t> existing = FRandom.OneIn(6) ? AnyKey() : std::nullopt;
  // One time in six existing is some row's K: half the time the new row takes that K, otherwise it
  // gets a fresh K and that row's Code, so each duplicate breaks one unique index.
  const int32_t key = existing && FRandom.OneIn(2) ? *existing : FNextKey++;
  const std::string code = existing && key != *existing ? FModel.at(*existing).Code : FreshCode();
  TModelRow row = FRandom.Row(key, code);
  // Whether the engine must refuse is decided from the model alone.
  const bool refused = Collides(row, std::nullopt);
  FLastStep = "insert K=" + std::to_string(key) + " Code=" + code + " (MEMO " + std::to_string(row.Note.size()) +
              " bytes, BLOB " + std::to_string(row.Pic.size()) + " bytes)" + (refused ? ", a duplicate" : "");
  ExpectRefusal(ModelInsert(*FCursor, row), refused, FLastStep);
  if (refused) return;
  // Every accepted insert must get an Id above every Id seen so far: after 17, the next must be at
  // least 18.
  if (row.Id <= FHighestId)
    throw TModelFault(FLastStep + ": AUTOINC gave " + std::to_string(row.Id) + " after " + std::to_string(FHighestId));
  FHighestId = row.Id;
  FModel[key] = row;
}

// A read at a random point of an insert's post fails (a disk that does not answer once): the
// insert either gets through (the read was not needed) or is refused with the disk's error and leaves
// nothing behind; refused in a transaction after it had changed the transaction's pages, it
// rolls back the whole transaction.
void TModelRun::FailingInsert() {
  // nth counts reads from the start of the post, because the hook arms a failure at the current
  // read count plus nth; with 1 000 reads done and nth 3, read 1 003 fails. A post that needs
  // fewer reads is not disturbed.
  const int nth = FRandom.Number(1, 40);
  TModelRow row = FRandom.Row(FNextKey++, FreshCode());
  FLastStep = "insert K=" + std::to_string(row.K) + " (BLOB " + std::to_string(row.Pic.size()) + " bytes) while read " + std::to_string(nth) +
              " of its post fails";
  const int32_t code = ModelInsert(*FCursor, row, [this, nth](bool before) {
    before ? FFaults.FailCall(fcRead, FFaults.Count(fcRead) + nth, EIO) : FFaults.Disarm();
  });
  if (code == 0) {
    if (row.Id <= FHighestId)
      throw TModelFault(FLastStep + ": AUTOINC gave " + std::to_string(row.Id) + " after " + std::to_string(FHighestId));
    FHighestId = row.Id;
    FModel[row.K] = row;
    return;
  }
  if (FCursor->FErrorMessage.empty()) throw TModelFault(FLastStep + ": refused with code " + std::to_string(code) + " without a message");
  // The refused record is cancelled so the cursor leaves insert state before the next step.
  FCursor->InternalCancel(true);
  // The model holding an open transaction while the session no longer does shows that the engine
  // rolled it back, so the model goes back to its saved rows and highest Id.
  if (FBeforeTransaction && !FDatabase->Session.FInTransaction) {
    FLastStep += ", refused; the transaction was rolled back";
    FModel = *FBeforeTransaction;
    FHighestId = FHighestIdBeforeTransaction;
    FBeforeTransaction.reset();
    return;
  }
  FLastStep += ", refused";
}

void TModelRun::Update() {
  const std::optional<int32_t> key = AnyKey();
  if (!key) return Insert();
  const TModelRow& before = FModel.at(*key);
  // One time in four the row moves to a new K, and one time in three it gets a fresh code.
  TModelRow row = FRandom.Row(FRandom.OneIn(4) ? FNextKey++ : *key, FRandom.OneIn(3) ? FreshCode() : before.Code);
  // A key field changed to the key of another row: refused.
  if (const std::optional<int32_t> other = FRandom.OneIn(8) ? AnyKey() : std::nullopt; other && *other != *key)
    FRandom.OneIn(2) ? void(row.K = *other) : void(row.Code = FModel.at(*other).Code);
  // Some fields keep their values, the MEMO and BLOB among them.
  if (FRandom.OneIn(2)) row.Name = before.Name;
  if (FRandom.OneIn(2)) row.Note = before.Note;
  if (FRandom.OneIn(2)) row.Pic = before.Pic;
  // The Id is carried over, since an update keeps the AUTOINC value.
  row.Id = before.Id;
  const bool refused = Collides(row, key);
  FLastStep = "update K=" + std::to_string(*key) + " to K=" + std::to_string(row.K) + " Code=" + row.Code + " (MEMO " +
              std::to_string(row.Note.size()) + " bytes, BLOB " + std::to_string(row.Pic.size()) + " bytes)" +
              (refused ? ", a duplicate" : "");
  ExpectRefusal(ModelUpdate(*FCursor, *key, before, row), refused, FLastStep);
  if (refused) return;
  // Erased and then inserted, because the map's key, K, may have changed.
  FModel.erase(*key);
  FModel[row.K] = row;
}

void TModelRun::Delete() {
  const std::optional<int32_t> key = AnyKey();
  if (!key) return Insert();
  FLastStep = "delete K=" + std::to_string(*key);
  // Every delete of a row the model has must be accepted.
  ExpectRefusal(ModelDelete(*FCursor, *key), false, FLastStep);
  FModel.erase(*key);
}

void TModelRun::Filter() {
  using TAdmits = std::function<bool(const TModelRow&)>;
  // Each atom sets a filter text and returns a predicate over model rows that must admit exactly
  // the rows the engine shows; in cases 0 to 2 a NULL field is not admitted.
  auto atom = [this](std::string& text) -> TAdmits {
    const int n = FRandom.Number(-50, 50);
    const int32_t day = FRandom.Day().value_or(739800);
    switch (FRandom.Number(0, 6)) {
      case 0: text = "N >= " + std::to_string(n); return [n](const TModelRow& r) { return r.N && *r.N >= n; };
      case 1: text = "N < " + std::to_string(n); return [n](const TModelRow& r) { return r.N && *r.N < n; };
      case 2: text = "DS >= '" + DateText(day) + "'"; return [day](const TModelRow& r) { return r.DS && *r.DS >= day; };
      // A field compared with a quoted text is compared without three-valued logic: NULL is
      // lower than every date.
      case 3: text = "DS < '" + DateText(day) + "'"; return [day](const TModelRow& r) { return !r.DS || *r.DS < day; };
      case 4: {
        const std::string ean = FRandom.Ean();
        text = ean.empty() ? "EAN IS NULL" : "EAN = '" + ean + "'";
        // An empty EAN stands for NULL in the model, so "EAN IS NULL" and equality to "" are the
        // same test.
        return [ean](const TModelRow& r) { return r.EAN == ean; };
      }
      case 5: {
        // The range starts between 0 and FNextKey and spans up to 30 keys, so it may hold no row
        // at all.
        const int32_t from = FRandom.Number(0, FNextKey), to = from + FRandom.Number(0, 30);
        text = "K BETWEEN " + std::to_string(from) + " AND " + std::to_string(to);
        return [from, to](const TModelRow& r) { return r.K >= from && r.K <= to; };
      }
      default: {
        // With a non-empty model the filter names a Code that some row has; otherwise a fresh
        // code, which no row has.
        const std::string code = AnyKey() ? FModel.at(*AnyKey()).Code : FreshCode();
        text = "Code = '" + code + "'";
        return [code](const TModelRow& r) { return r.Code == code; };
      }
    }
  };
  // Views 0 and 1 are a K range and distinct EAN; views 2 to 5 are filters of one atom, or two
  // joined by AND or OR.
  const int view = FRandom.Number(0, 5);
  if (view == 0) {
    const int32_t from = FRandom.Number(0, FNextKey), to = from + FRandom.Number(0, 40);
    FLastStep = "range K " + std::to_string(from) + ".." + std::to_string(to);
    return ModelCheckRange(*FDatabase, FModel, from, to);
  }
  if (view == 1) {
    FLastStep = "distinct EAN";
    return ModelCheckDistinct(*FDatabase, FModel);
  }
  std::string left, right;
  const TAdmits a = atom(left);
  std::string filter = left;
  TAdmits admits = a;
  if (FRandom.OneIn(2)) {
    const TAdmits b = atom(right);
    if (FRandom.OneIn(2)) {
      filter = left + " AND " + right;
      admits = [a, b](const TModelRow& r) { return a(r) && b(r); };
    } else {
      filter = left + " OR " + right;
      admits = [a, b](const TModelRow& r) { return a(r) || b(r); };
    }
  }
  // "" checks the rows in physical order; the others are index names from ModelIndexes.
  static const std::vector<std::string> orders = {"", "ByK", "ByDSDesc", "ByEAN_DS", "ByCode", "ByNameCI"};
  const std::string& order = orders[static_cast<size_t>(FRandom.Number(0, static_cast<int>(orders.size()) - 1))];
  FLastStep = "filter " + filter + (order.empty() ? "" : " in the order of " + order);
  ModelCheckFilter(*FDatabase, FModel, order, filter, admits);
}

void TModelRun::Transaction() {
  if (!FBeforeTransaction) {
    FLastStep = "start a transaction";
    FDatabase->Session.StartTransaction();
    // The model and the highest Id are saved as they stand when the transaction starts.
    FBeforeTransaction = FModel;
    FHighestIdBeforeTransaction = FHighestId;
    return;
  }
  if (FRandom.OneIn(3)) {
    FLastStep = "roll back";
    FDatabase->Session.Rollback();
    FModel = *FBeforeTransaction;
    // The counters go back with the rows: a value of a row that never was may come again.
    FHighestId = FHighestIdBeforeTransaction;
  } else {
    FLastStep = "commit";
    FDatabase->Session.Commit(FRandom.OneIn(4));
  }
  // With nothing saved, the next Transaction step starts a new transaction.
  FBeforeTransaction.reset();
}

void TModelRun::Open(bool multiUser) {
  FMultiUser = multiUser;
  // FMultiUser records the mode for CheckEverything and the second-process steps.
  FDatabase = std::make_unique<TCursorTestDatabase>(FPath, multiUser, false, TKDBPassword{}, &FFaults);
  FCursor = FDatabase->Open(KModelTable);
}

void TModelRun::Close() {
  FCursor.reset();
  FDatabase.reset();
}

void TModelRun::Reopen() {
  // One reopen in three switches between multi-user and single-user.
  const bool multiUser = FRandom.OneIn(3) ? !FMultiUser : FMultiUser;
  FLastStep = std::string("reopen the file ") + (multiUser ? "multi-user" : "single-user");
  Close();
  // The external check runs while this process holds no handle on the file.
  RunKdbCheck();
  Open(multiUser);
}

int32_t TModelRun::AdoptChildRows(uint32_t seed, int32_t first, int32_t count, bool allOrNone) {
  // The child gets the same seed, key range and code "x"+K, so this generator rebuilds each row it
  // wrote; a row is drawn even when it is absent, which keeps the later rows in step.
  TModelRandom random(seed);
  int32_t found = 0;
  for (int32_t key = first; key < first + count; ++key) {
    TModelRow row = random.Row(key, "x" + std::to_string(key));
    if (!ModelLocate(*FCursor, key)) continue;
    // The rows found must form a prefix of the range: finding a row while an earlier one is
    // missing raises.
    if (found != key - first) throw TModelFault("row K=" + std::to_string(key) + " of the second process is there, an earlier one is not");
    ++found;
    const TModelRow stored = ModelReadRow(*FCursor);
    // Only the Id is taken from the table, since the engine hands it out.
    row.Id = stored.Id;
    if (const std::string difference = ModelRowDifference(row, stored); !difference.empty())
      throw TModelFault("row K=" + std::to_string(key) + " of the second process: " + difference);
    FHighestId = std::max(FHighestId, row.Id);
    FModel[key] = row;
  }
  // With allOrNone, found must be 0 or count; 2 of 5 raises.
  if (allOrNone && found != 0 && found != count)
    throw TModelFault(std::to_string(found) + " of the " + std::to_string(count) + " rows of the second process's transaction are there");
  return found;
}

void TModelRun::OtherProcess() {
  const uint32_t seed = static_cast<uint32_t>(FRandom.Number(1, 1 << 30));
  // first is KChildKeys plus FNextKey times 100, and FNextKey only grows, so each second process
  // gets a block of 100 keys that no other uses, and it fills at most 6 of them.
  const int32_t first = KChildKeys + FNextKey * 100, count = FRandom.Number(1, 6);
  FNextKey += 1;
  const std::string mode = FRandom.OneIn(2) ? "each" : "one";
  FLastStep = "a second process inserts " + std::to_string(count) + " rows (" + mode + ") from K=" +
              std::to_string(first) + (FMultiUser ? " while this one changes rows" : " while this one has closed the file");
  // In single-user mode the file is closed here and opened again after the child ends.
  if (!FMultiUser) Close();
  TConversingChild child({FOptions.Child, FPath, FMultiUser ? "multi" : "single", std::to_string(seed),
                          std::to_string(first), std::to_string(count), mode, "0"});
  // The child answers "ready" before its writes and "done" after them.
  if (const std::string ready = child.Answer(); ready != "ready") throw TModelFault(FLastStep + ": the child said '" + ready + "'");
  // Both processes write at once; this one's own changes commit each by itself.
  if (FMultiUser)
    for (int i = FRandom.Number(1, 3); i > 0; --i) FRandom.OneIn(2) ? Insert() : Update();
  const std::string done = child.Answer();
  const int status = child.Finish();
  if (done != "done" || status != 0)
    throw TModelFault(FLastStep + ": the child said '" + done + "' and ended with " + std::to_string(status));
  if (!FMultiUser) Open(false);
  // Without a kill, every row the child wrote must be there.
  if (AdoptChildRows(seed, first, count, false) != count) throw TModelFault(FLastStep + ": rows of the child are missing");
}

void TModelRun::KilledProcess() {
  const uint32_t seed = static_cast<uint32_t>(FRandom.Number(1, 1 << 30));
  const int32_t first = KChildKeys + FNextKey * 100, count = FRandom.Number(1, 6);
  FNextKey += 1;
  const bool oneTransaction = FRandom.OneIn(2);
  // stop goes to the child as its last argument; OtherProcess passes "0" there and expects the
  // child to end with "done".
  const int stop = FRandom.Number(1, 60);
  FLastStep = "a second process inserting " + std::to_string(count) + " rows (" + (oneTransaction ? "one" : "each") +
              ") from K=" + std::to_string(first) + " is stopped after its write " + std::to_string(stop);
  const bool multiUser = FMultiUser;
  if (!multiUser) Close();
  TConversingChild child({FOptions.Child, FPath, multiUser ? "multi" : "single", std::to_string(seed),
                          std::to_string(first), std::to_string(count), oneTransaction ? "one" : "each",
                          std::to_string(stop)});
  std::string said = child.Answer();
  // A child stopped before it says "ready" answers only once, so "ready" is skipped only when it
  // comes.
  if (said == "ready") said = child.Answer();
  const int status = child.Finish();
  // Either the child was killed, seen as a status of 128 plus SIGKILL, or it ended normally after
  // saying "done" because its writes ran out before stop.
  if (!(status == 128 + SIGKILL || (status == 0 && said == "done")))
    throw TModelFault(FLastStep + ": the child said '" + said + "' and ended with " + std::to_string(status));
  if (!multiUser) Open(false);
  // Only a child writing one transaction must leave all of its rows or none; one committing each
  // row may leave any prefix of them.
  const int32_t found = AdoptChildRows(seed, first, count, oneTransaction);
  FLastStep += " (" + std::to_string(found) + " of its rows committed)";
}

void TModelRun::RunKdbCheck() {
  const TProcessResult check = RunProcess(FOptions.KdbTool, {"check", FPath});
  // The tool's output and error text go into the fault.
  if (check.ExitCode != 0) throw TModelFault("kdb check after " + FLastStep + ":\n" + check.Out + check.Err);
}

void TModelRun::CheckEverything() {
  try {
    ModelCheckTable(*FDatabase, FModel);
  } catch (const TModelFault& fault) {
    // The fault is prefixed with the last step, so a failure names what the table went through
    // just before.
    throw TModelFault("after " + FLastStep + ": " + fault.what());
  }
  // A single-user session keeps the file to itself; the file is checked when it is closed.
  if (FMultiUser) RunKdbCheck();
}
