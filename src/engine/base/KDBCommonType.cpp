/*
 * Gives the type two operands are brought to, by looking it up in a fixed square matrix. Rows are
 * left operands and columns right operands, both in the order of MatrixTypes. Each cell holds one
 * result for arithmetic and one for a comparison. CommonBaseFieldType finds row and column by
 * linear search and answers bftUnknown for any type outside the matrix. CommonAdvancedFieldType
 * reduces declared types to base types, looks up the result, and keeps an argument's declared type
 * when its base type is that result.
 */
#include "engine/base/KDBCommonType.h"

namespace {

// One cell of the matrix: the result in arithmetic and in a comparison.
struct TCell {
  // Result used when forComparison is false.
  TKDBBaseFieldType Arithmetic;
  // Result used when forComparison is true; it differs from Arithmetic only where text meets a
  // date, time or date-time.
  TKDBBaseFieldType Comparison;
};

// Cell whose two contexts agree, the case of most cells.
constexpr TCell X(TKDBBaseFieldType both) { return {both, both}; }
// Cell with different results, e.g. XY(C, DA) in row C, column DA: Char in arithmetic, Date in a
// comparison.
constexpr TCell XY(TKDBBaseFieldType arithmetic, TKDBBaseFieldType comparison) { return {arithmetic, comparison}; }

// Short names keep each matrix row readable.
constexpr TKDBBaseFieldType C = bftChar, WC = bftWideChar, VC = bftVarchar, WV = bftWideVarchar;
constexpr TKDBBaseFieldType I8 = bftSignedInt8, I16 = bftSignedInt16, I32 = bftSignedInt32, I64 = bftSignedInt64;
constexpr TKDBBaseFieldType U8 = bftUnsignedInt8, U16 = bftUnsignedInt16, U32 = bftUnsignedInt32;
constexpr TKDBBaseFieldType SG = bftSingle, DB = bftDouble, EX = bftExtended;
constexpr TKDBBaseFieldType DA = bftDate, TI = bftTime, DT = bftDateTime;
constexpr TKDBBaseFieldType CL = bftClob, WL = bftWideClob, LG = bftLogical, CU = bftCurrency;
// NO marks a pair that cannot meet, e.g. I8 with CL, and is returned as bftUnknown.
constexpr TKDBBaseFieldType NO = bftUnknown;

// The types of the matrix, in the order of its rows and columns. Every other type meets none.
constexpr TKDBBaseFieldType MatrixTypes[] = {C,  WC, VC, WV, I8, I16, I32, I64, U8, U16, U32,
                                             SG, DB, EX, DA, TI, DT,  CL,  WL,  LG, CU};
// 21 types; both matrix dimensions use it, so a type added here needs a row and a column at the
// same position.
constexpr int MatrixSize = sizeof MatrixTypes / sizeof MatrixTypes[0];

// Rows: left operand; columns: right operand.
constexpr TCell Matrix[MatrixSize][MatrixSize] = {
    // C      WC      VC      WV      I8      I16     I32     I64     U8      U16     U32
    // SG     DB      EX      DA      TI      DT      CL      WL      LG      CU
    /* C */ {X(C), X(WC), X(VC), X(WV), X(C), X(C), X(C), X(C), X(C), X(C), X(C),
             X(C), X(C), X(C), XY(C, DA), XY(C, TI), XY(C, DT), X(C), X(WC), X(C), X(C)},
    /* WC */ {X(WC), X(WC), X(WC), X(WV), X(WC), X(WC), X(WC), X(WC), X(WC), X(WC), X(WC),
              X(WC), X(WC), X(WC), XY(WC, DA), XY(WC, TI), XY(WC, DT), X(WC), X(WC), X(WC), X(WC)},
    /* VC */ {X(VC), X(WC), X(VC), X(WV), X(VC), X(VC), X(VC), X(VC), X(VC), X(VC), X(VC),
              X(VC), X(VC), X(VC), XY(VC, DA), XY(VC, TI), XY(VC, DT), X(VC), X(WV), X(VC), X(VC)},
    /* WV */ {X(WV), X(WV), X(WV), X(WV), X(WV), X(WV), X(WV), X(WV), X(WV), X(WV), X(WV),
              X(WV), X(WV), X(WV), XY(WV, DA), XY(WV, TI), XY(WV, DT), X(WV), X(WV), X(WV), X(WV)},
    /* I8 */ {X(C), X(WC), X(VC), X(WV), X(I8), X(I16), X(I32), X(I64), X(I16), X(U16), X(U32),
              X(SG), X(DB), X(EX), X(DA), X(TI), X(DT), X(NO), X(NO), X(I8), X(CU)},
    /* I16 */ {X(C), X(WC), X(VC), X(WV), X(I16), X(I16), X(I32), X(I64), X(I16), X(U16), X(U32),
               X(SG), X(DB), X(EX), X(DA), X(TI), X(DT), X(NO), X(NO), X(I16), X(CU)},
    /* I32 */ {X(C), X(WC), X(VC), X(WV), X(I32), X(I32), X(I32), X(I64), X(I32), X(I32), X(I64),
               X(SG), X(DB), X(EX), X(DA), X(TI), X(DT), X(NO), X(NO), X(I32), X(CU)},
    /* I64 */ {X(C), X(WC), X(VC), X(WV), X(I64), X(I64), X(I64), X(I64), X(I64), X(I64), X(I64),
               X(SG), X(DB), X(EX), X(DA), X(TI), X(DT), X(NO), X(NO), X(I64), X(CU)},
    /* U8 */ {X(C), X(WC), X(VC), X(WV), X(I16), X(I16), X(I32), X(I64), X(U8), X(U16), X(U32),
              X(SG), X(DB), X(EX), X(DA), X(TI), X(DT), X(NO), X(NO), X(U8), X(CU)},
    /* U16 */ {X(C), X(WC), X(VC), X(WV), X(I32), X(I32), X(I32), X(I64), X(U16), X(U16), X(U32),
               X(SG), X(DB), X(EX), X(DA), X(TI), X(DT), X(NO), X(NO), X(U16), X(CU)},
    /* U32 */ {X(C), X(WC), X(VC), X(WV), X(I64), X(I64), X(I64), X(I64), X(U32), X(U32), X(U32),
               X(SG), X(DB), X(EX), X(DA), X(TI), X(DT), X(NO), X(NO), X(U32), X(CU)},
    /* SG */ {X(C), X(WC), X(VC), X(WV), X(SG), X(SG), X(SG), X(SG), X(SG), X(SG), X(SG),
              X(SG), X(DB), X(EX), X(DA), X(TI), X(DT), X(NO), X(NO), X(SG), X(CU)},
    /* DB */ {X(C), X(WC), X(VC), X(WV), X(DB), X(DB), X(DB), X(DB), X(DB), X(DB), X(DB),
              X(DB), X(DB), X(EX), X(DA), X(TI), X(DT), X(NO), X(NO), X(DB), X(CU)},
    /* EX */ {X(C), X(WC), X(VC), X(WV), X(EX), X(EX), X(EX), X(EX), X(EX), X(EX), X(EX),
              X(EX), X(EX), X(EX), X(DA), X(TI), X(DT), X(NO), X(NO), X(EX), X(CU)},
    /* DA */ {XY(C, DA), XY(WC, DA), XY(VC, DA), XY(WV, DA), X(DA), X(DA), X(DA), X(DA), X(DA), X(DA), X(DA),
              X(DA), X(DA), X(DA), X(DA), X(DT), X(DT), X(NO), X(NO), X(NO), X(NO)},
    /* TI */ {XY(C, TI), XY(WC, TI), XY(VC, TI), XY(WV, TI), X(TI), X(TI), X(TI), X(TI), X(TI), X(TI), X(TI),
              X(TI), X(TI), X(TI), X(DT), X(TI), X(DT), X(NO), X(NO), X(NO), X(NO)},
    /* DT */ {XY(C, DT), XY(WC, DT), XY(VC, DT), XY(WV, DT), X(DT), X(DT), X(DT), X(DT), X(DT), X(DT), X(DT),
              X(DT), X(DT), X(DT), X(DT), X(DT), X(DT), X(NO), X(NO), X(NO), X(NO)},
    /* CL */ {X(C), X(WC), X(VC), X(WV), X(NO), X(NO), X(NO), X(NO), X(NO), X(NO), X(NO),
              X(NO), X(NO), X(NO), X(NO), X(NO), X(NO), X(C), X(WC), X(NO), X(NO)},
    /* WL */ {X(WC), X(WC), X(WV), X(WV), X(NO), X(NO), X(NO), X(NO), X(NO), X(NO), X(NO),
              X(NO), X(NO), X(NO), X(NO), X(NO), X(NO), X(WC), X(WC), X(NO), X(NO)},
    /* LG */ {X(C), X(WC), X(VC), X(WV), X(I8), X(I16), X(I32), X(I64), X(U8), X(U16), X(U32),
              X(SG), X(DB), X(EX), X(NO), X(NO), X(NO), X(NO), X(NO), X(LG), X(NO)},
    /* CU */ {X(C), X(WC), X(VC), X(WV), X(CU), X(CU), X(CU), X(CU), X(CU), X(CU), X(CU),
              X(SG), X(DB), X(EX), X(NO), X(NO), X(NO), X(NO), X(NO), X(NO), X(CU)},
};

// Row or column of a type in the matrix; -1 for the types that meet none.
constexpr int MatrixIndex(TKDBBaseFieldType type) {
  // Linear search over the 21 entries; the position found is both the row and the column index.
  for (int i = 0; i < MatrixSize; ++i) {
    if (MatrixTypes[i] == type) return i;
  }
  return -1;
}

}  // namespace

// Example: (I8, U16, false) gives row 4, column 9, cell X(U16), so U16. Swapping the arguments
// gives row 9, column 4, cell X(I32), so I32.
TKDBBaseFieldType CommonBaseFieldType(TKDBBaseFieldType type1, TKDBBaseFieldType type2, bool forComparison) {
  const int row = MatrixIndex(type1);
  const int column = MatrixIndex(type2);
  // BLOBs, byte strings, bftBFile and bftUnknown are not in MatrixTypes, so either side being one
  // of them gives bftUnknown.
  if (row < 0 || column < 0) return bftUnknown;
  const TCell& cell = Matrix[row][column];
  return forComparison ? cell.Comparison : cell.Arithmetic;
}

TKDBAdvancedFieldType CommonAdvancedFieldType(TKDBAdvancedFieldType type1, TKDBAdvancedFieldType type2,
                                              bool forComparison) {
  const TKDBBaseFieldType base1 = AdvancedToBaseFieldType(type1);
  const TKDBBaseFieldType base2 = AdvancedToBaseFieldType(type2);
  const TKDBBaseFieldType common = CommonBaseFieldType(base1, base2, forComparison);
  // type1 is tested first, so when both base types equal the result the left declared type is
  // kept.
  if (common == base1) return type1;
  if (common == base2) return type2;
  // Neither argument's base type won, e.g. two date-and-time parts meeting as bftDateTime; the
  // declared type is then derived from the base type. A bftUnknown result gives aftUnknown, as for
  // BLOB with BLOB.
  return BaseToAdvancedFieldType(common);
}
