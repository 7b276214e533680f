#pragma once
// The enumerations and event types of the dataset framework.

#include <cstdint>
#include <functional>
#include <vector>

class TDataSet;
class TField;
class EDatabaseError;

// Numbered as the classic framework numbers them; the window shows some of them.
enum TDataSetState {
  dsInactive = 0,
  dsBrowse = 1,
  dsEdit = 2,
  dsInsert = 3,
  dsSetKey = 4,
  dsCalcFields = 5,
  dsFilter = 6,
  dsNewValue = 7,
  dsOldValue = 8,
  dsCurValue = 9,
  dsBlockRead = 10,
  dsInternalCalc = 11,
  dsOpening = 12,
};

inline bool IsEditMode(TDataSetState state) { return state == dsEdit || state == dsInsert || state == dsSetKey; }

// What the framework tells its data sources and links.
enum TDataEvent {
  deFieldChange,      // info: the field
  deRecordChange,     // the active record's values changed as a whole
  deDataSetChange,    // the records in the buffers were re-read
  deDataSetScroll,    // info: how many records the current record moved (negative: back)
  deLayoutChange,     // fields were added, removed or reordered
  deUpdateRecord,     // controls write their pending text into the fields
  deUpdateState,      // the state changed
  deCheckBrowseMode,  // a pending edit is about to end
};

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };

// Where a record buffer stands: on a record, before the first, after the last, or a new one.
enum TBookmarkFlag : uint8_t { bfCurrent = 0, bfBOF = 1, bfEOF = 2, bfInserted = 3 };

enum TResyncModeItem : uint8_t { rmExact = 1, rmCenter = 2 };
using TResyncMode = uint8_t;  // a set of TResyncModeItem

enum TDataAction { daFail, daAbort, daRetry };

enum TLocateOption : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = uint8_t;  // a set of TLocateOption

enum TFilterOption : uint8_t { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = uint8_t;  // a set of TFilterOption

using TRecordBuffer = uint8_t*;
using TBookmark = std::vector<uint8_t>;  // empty: no bookmark

using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
using TDataSetErrorEvent = std::function<void(TDataSet&, EDatabaseError&, TDataAction&)>;
using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;
