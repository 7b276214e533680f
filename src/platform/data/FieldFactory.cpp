/*
 * Maps each field type to the field class that serves it. Several related types share one class.
 * The memo and blob classes take the type as an argument, so each field keeps the exact type it
 * was asked for. Callers must be ready for a null result.
 */
#include "platform/data/FieldFactory.h"

#include "platform/data/BlobFields.h"
#include "platform/data/DateTimeFields.h"
#include "platform/data/NumericFields.h"
#include "platform/data/StringFields.h"

std::unique_ptr<TField> CreateFieldOfType(TFieldType dataType, int size) {
  switch (dataType) {
    // The fixed-length and variable-length strings and bytes use size as their length. The other
    // classes ignore it.
    case ftString: return std::make_unique<TStringField>(size);
    case ftFixedChar: return std::make_unique<TFixedCharField>(size);
    // Both wide-character types are served by the same wide-string class.
    case ftWideString:
    case ftFixedWideChar: return std::make_unique<TWideStringField>(size);
    case ftGuid: return std::make_unique<TGuidField>();
    case ftSmallint: return std::make_unique<TSmallintField>();
    case ftInteger: return std::make_unique<TIntegerField>();
    case ftWord: return std::make_unique<TWordField>();
    case ftAutoInc: return std::make_unique<TAutoIncField>();
    case ftLargeint: return std::make_unique<TLargeintField>();
    case ftFloat: return std::make_unique<TFloatField>();
    // Both BCD types map to one class.
    case ftBCD:
    case ftFMTBcd: return std::make_unique<TBCDField>();
    case ftCurrency: return std::make_unique<TCurrencyField>();
    case ftBoolean: return std::make_unique<TBooleanField>();
    case ftDate: return std::make_unique<TDateField>();
    case ftTime: return std::make_unique<TTimeField>();
    case ftDateTime: return std::make_unique<TDateTimeField>();
    case ftTimeStamp: return std::make_unique<TTimeStampField>();
    case ftBytes: return std::make_unique<TBytesField>(size);
    case ftVarBytes: return std::make_unique<TVarBytesField>(size);
    // The type is passed along so that a formatted memo or a CLOB field still reports its own data
    // type.
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob: return std::make_unique<TMemoField>(dataType);
    case ftWideMemo: return std::make_unique<TWideMemoField>();
    // Each of these binary kinds is a blob field that remembers its specific type.
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob: return std::make_unique<TBlobField>(dataType);
    // This null becomes the "unknown type" error in TFieldDef::CreateField.
    default: return nullptr;
  }
}
