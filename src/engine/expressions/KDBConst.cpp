/*
 * Holds the spelling of each SQL reserved word and the identifier name of each TReservedWord
 * value, both indexed by the enum value, and answers lookups in both directions. ReservedWordOf
 * goes from text to word by folding case and scanning the list in order. The reverse lookups index
 * the arrays directly and turn out-of-range values into an empty text or into rwNone's name. A new
 * reserved word must take the same position in the enum, in Words and in Names, or text and name
 * lookups will disagree.
 */
#include "engine/expressions/KDBConst.h"

#include <array>
#include <string>

#include "platform/locale/AsciiCase.h"

namespace {

// Position i is the spelling of reserved word i as it is matched in SQL text. The later entries,
// such as BLOBBLOCKSIZE, ROWNUM or SQRT, are looked up exactly like the standard words before
// them, so each of them is reserved too. rwNone has no spelling here.
constexpr std::array<std::string_view, ReservedWordCount> Words = {
    "ABSOLUTE", "ACTION", "ADD", "ALL", "ALLOCATE", "ALTER", "AND", "ANY", "ARE", "AS", "ASC", "ASSERTION",
    "AT", "AUTHORIZATION", "AVG", "BEGIN", "BETWEEN", "BIT", "BIT_LENGTH", "BOTH", "BY", "CASCADE",
    "CASCADED", "CASE", "CAST", "CATALOG", "CHAR", "CHARACTER", "CHAR_LENGTH", "CHARACTER_LENGTH", "CHECK",
    "CLOSE", "COALESCE", "COLLATE", "COLLATION", "COLUMN", "COMMIT", "CONNECT", "CONNECTION", "CONSTRAINT",
    "CONSTRAINTS", "CONTINUE", "CONVERT", "CORRESPONDING", "COUNT", "CREATE", "CROSS", "CURRENT",
    "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATE", "DAY",
    "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DEFERRABLE", "DEFERRED", "DELETE", "DESC",
    "DESCRIBE", "DESCRIPTOR", "DIAGNOSTICS", "DISCONNECT", "DISTINCT", "DOMAIN", "DOUBLE", "DROP", "ELSE",
    "END", "END-EXEC", "ESCAPE", "EXCEPT", "EXCEPTION", "EXEC", "EXECUTE", "EXISTS", "EXTERNAL", "EXTRACT",
    "FALSE", "FETCH", "FIRST", "FLOAT", "FOR", "FOREIGN", "FOUND", "FROM", "FULL", "GET", "GLOBAL", "GO",
    "GOTO", "GRANT", "GROUP", "HAVING", "HOUR", "IDENTITY", "IMMEDIATE", "IN", "INDICATOR", "INITIALLY",
    "INNER", "INPUT", "INSENSITIVE", "INSERT", "INT", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS",
    "ISOLATION", "JOIN", "KEY", "LANGUAGE", "LAST", "LEADING", "LEFT", "LEVEL", "LIKE", "LOCAL", "LOWER",
    "MATCH", "MAX", "MEMORY", "MIN", "MINUS", "MINUTE", "MODULE", "MONTH", "NAMES", "NATIONAL", "NATURAL",
    "NCHAR", "NEXT", "NO", "NOT", "NULL", "NULLIF", "NUMERIC", "OCTET_LENGTH", "OF", "ON", "ONLY", "OPEN",
    "OPTION", "OR", "ORDER", "OUTER", "OUTPUT", "OVERLAPS", "PAD", "PARTIAL", "POSITION", "PRECISION",
    "PREPARE", "PRESERVE", "PRIMARY", "PRIOR", "PRIVILEGES", "PROCEDURE", "PUBLIC", "READ", "REAL",
    "REFERENCES", "RELATIVE", "RESTRICT", "REVOKE", "RIGHT", "ROLLBACK", "ROWS", "SCHEMA", "SCROLL", "SECOND",
    "SECTION", "SELECT", "SESSION", "SESSION_USER", "SET", "SIZE", "SMALLINT", "SOME", "SPACE", "SQL",
    "SQLCODE", "SQLERROR", "SQLSTATE", "SUBSTRING", "SUM", "SYSTEM_USER", "TABLE", "TEMPORARY", "THEN",
    "TIME", "TIMESTAMP", "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO", "TOP", "TRAILING", "TRANSACTION",
    "TRANSLATE", "TRANSLATION", "TRIM", "TRUE", "UNION", "UNIQUE", "UNKNOWN", "UPDATE", "UPPER", "USAGE",
    "USER", "USING", "VALUE", "VALUES", "VARCHAR", "VARYING", "VIEW", "WHEN", "WHENEVER", "WHERE", "WITH",
    "WORK", "WRITE", "YEAR", "ZONE", "PASSWORD", "BLOBBLOCKSIZE", "BLOBCOMPRESSIONMODE",
    "BLOBCOMPRESSIONALGORITHM", "LASTAUTOINC", "MODIFY", "NEW", "INDEX", "NOCASE", "LTRIM", "RTRIM", "POS",
    "LENGTH", "SYSDATE", "NOW", "TODATE", "TOSTRING", "AUTOINDEXES", "NOAUTOINDEXES", "INCREMENT",
    "LASTVALUE", "MAXVALUE", "MINVALUE", "CYCLED", "NOMAXVALUE", "NOMINVALUE", "NOCYCLED", "INITIALVALUE",
    "STARTVALUE", "RENAME", "START", "FLUSH", "AUTOINC", "MIMETOBIN", "ROWNUM", "IF", "TRUNCATE", "ABS",
    "ACOS", "ASIN", "ATAN", "CEIL", "COS", "EXP", "FLOOR", "LOG", "POWER", "RAND", "ROUND", "SIGN", "SIN",
    "SQR", "SQRT", "HALFEVEN", "HALFPOS", "HALFNEG", "HALFDOWN", "HALFUP", "RNDNEG", "RNDPOS", "RNDDOWN",
    "RNDUP",
};

// Position i is the enum identifier of word i as text, for messages and debugging. The array has
// one entry more than Words, rwNone's name at index ReservedWordCount, which ReservedWordName
// falls back to. END-EXEC, not a valid identifier, appears here as rwEND_EXEC.
constexpr std::array<std::string_view, ReservedWordCount + 1> Names = {
    "rwABSOLUTE", "rwACTION", "rwADD", "rwALL", "rwALLOCATE", "rwALTER", "rwAND", "rwANY", "rwARE", "rwAS",
    "rwASC", "rwASSERTION", "rwAT", "rwAUTHORIZATION", "rwAVG", "rwBEGIN", "rwBETWEEN", "rwBIT",
    "rwBIT_LENGTH", "rwBOTH", "rwBY", "rwCASCADE", "rwCASCADED", "rwCASE", "rwCAST", "rwCATALOG", "rwCHAR",
    "rwCHARACTER", "rwCHAR_LENGTH", "rwCHARACTER_LENGTH", "rwCHECK", "rwCLOSE", "rwCOALESCE", "rwCOLLATE",
    "rwCOLLATION", "rwCOLUMN", "rwCOMMIT", "rwCONNECT", "rwCONNECTION", "rwCONSTRAINT", "rwCONSTRAINTS",
    "rwCONTINUE", "rwCONVERT", "rwCORRESPONDING", "rwCOUNT", "rwCREATE", "rwCROSS", "rwCURRENT",
    "rwCURRENT_DATE", "rwCURRENT_TIME", "rwCURRENT_TIMESTAMP", "rwCURRENT_USER", "rwCURSOR", "rwDATE",
    "rwDAY", "rwDEALLOCATE", "rwDEC", "rwDECIMAL", "rwDECLARE", "rwDEFAULT", "rwDEFERRABLE", "rwDEFERRED",
    "rwDELETE", "rwDESC", "rwDESCRIBE", "rwDESCRIPTOR", "rwDIAGNOSTICS", "rwDISCONNECT", "rwDISTINCT",
    "rwDOMAIN", "rwDOUBLE", "rwDROP", "rwELSE", "rwEND", "rwEND_EXEC", "rwESCAPE", "rwEXCEPT", "rwEXCEPTION",
    "rwEXEC", "rwEXECUTE", "rwEXISTS", "rwEXTERNAL", "rwEXTRACT", "rwFALSE", "rwFETCH", "rwFIRST", "rwFLOAT",
    "rwFOR", "rwFOREIGN", "rwFOUND", "rwFROM", "rwFULL", "rwGET", "rwGLOBAL", "rwGO", "rwGOTO", "rwGRANT",
    "rwGROUP", "rwHAVING", "rwHOUR", "rwIDENTITY", "rwIMMEDIATE", "rwIN", "rwINDICATOR", "rwINITIALLY",
    "rwINNER", "rwINPUT", "rwINSENSITIVE", "rwINSERT", "rwINT", "rwINTEGER", "rwINTERSECT", "rwINTERVAL",
    "rwINTO", "rwIS", "rwISOLATION", "rwJOIN", "rwKEY", "rwLANGUAGE", "rwLAST", "rwLEADING", "rwLEFT",
    "rwLEVEL", "rwLIKE", "rwLOCAL", "rwLOWER", "rwMATCH", "rwMAX", "rwMEMORY", "rwMIN", "rwMINUS", "rwMINUTE",
    "rwMODULE", "rwMONTH", "rwNAMES", "rwNATIONAL", "rwNATURAL", "rwNCHAR", "rwNEXT", "rwNO", "rwNOT",
    "rwNULL", "rwNULLIF", "rwNUMERIC", "rwOCTET_LENGTH", "rwOF", "rwON", "rwONLY", "rwOPEN", "rwOPTION",
    "rwOR", "rwORDER", "rwOUTER", "rwOUTPUT", "rwOVERLAPS", "rwPAD", "rwPARTIAL", "rwPOSITION", "rwPRECISION",
    "rwPREPARE", "rwPRESERVE", "rwPRIMARY", "rwPRIOR", "rwPRIVILEGES", "rwPROCEDURE", "rwPUBLIC", "rwREAD",
    "rwREAL", "rwREFERENCES", "rwRELATIVE", "rwRESTRICT", "rwREVOKE", "rwRIGHT", "rwROLLBACK", "rwROWS",
    "rwSCHEMA", "rwSCROLL", "rwSECOND", "rwSECTION", "rwSELECT", "rwSESSION", "rwSESSION_USER", "rwSET",
    "rwSIZE", "rwSMALLINT", "rwSOME", "rwSPACE", "rwSQL", "rwSQLCODE", "rwSQLERROR", "rwSQLSTATE",
    "rwSUBSTRING", "rwSUM", "rwSYSTEM_USER", "rwTABLE", "rwTEMPORARY", "rwTHEN", "rwTIME", "rwTIMESTAMP",
    "rwTIMEZONE_HOUR", "rwTIMEZONE_MINUTE", "rwTO", "rwTOP", "rwTRAILING", "rwTRANSACTION", "rwTRANSLATE",
    "rwTRANSLATION", "rwTRIM", "rwTRUE", "rwUNION", "rwUNIQUE", "rwUNKNOWN", "rwUPDATE", "rwUPPER", "rwUSAGE",
    "rwUSER", "rwUSING", "rwVALUE", "rwVALUES", "rwVARCHAR", "rwVARYING", "rwVIEW", "rwWHEN", "rwWHENEVER",
    "rwWHERE", "rwWITH", "rwWORK", "rwWRITE", "rwYEAR", "rwZONE", "rwPASSWORD", "rwBLOBBLOCKSIZE",
    "rwBLOBCOMPRESSIONMODE", "rwBLOBCOMPRESSIONALGORITHM", "rwLAST_AUTOINC", "rwMODIFY", "rwNEW", "rwINDEX",
    "rwNOCASE", "rwLTRIM", "rwRTRIM", "rwPOS", "rwLENGTH", "rwSYSDATE", "rwNOW", "rwTODATE", "rwTOSTRING",
    "rwAUTOINDEXES", "rwNOAUTOINDEXES", "rwINCREMENT", "rwLASTVALUE", "rwMAXVALUE", "rwMINVALUE", "rwCYCLED",
    "rwNOMAXVALUE", "rwNOMINVALUE", "rwNOCYCLED", "rwINITIALVALUE", "rwSTARTVALUE", "rwRENAME", "rwSTART",
    "rwFLUSH", "rwAUTOINC", "rwMIMETOBIN", "rwROWNUM", "rwIF", "rwTRUNCATE", "rwABS", "rwACOS", "rwASIN",
    "rwATAN", "rwCEIL", "rwCOS", "rwEXP", "rwFLOOR", "rwLOG", "rwPOWER", "rwRAND", "rwROUND", "rwSIGN",
    "rwSIN", "rwSQR", "rwSQRT", "rwHALFEVEN", "rwHALFPOS", "rwHALFNEG", "rwHALFDOWN", "rwHALFUP", "rwRNDNEG",
    "rwRNDPOS", "rwRNDDOWN", "rwRNDUP", "rwNone",
};

}  // namespace

// Values from ReservedWordCount on, rwNone among them, have no entry in Words. They give an empty
// view rather than reading past the array.
std::string_view ReservedWordText(TReservedWord word) { return word < ReservedWordCount ? Words[word] : ""; }

// Values past rwNone are clamped to it, so they read as rwNone instead of past the end of Names.
std::string_view ReservedWordName(TReservedWord word) { return Names[word <= rwNone ? word : rwNone]; }

// Words are ASCII: only ASCII letters fold, anything else must match byte for byte.
int ReservedWordOf(std::string_view text) {
  // A linear scan in enum order that stops at the first match. 'select' and 'SeLeCt' both answer
  // the position of SELECT, and a word that differs in any non-letter byte finds nothing.
  for (int i = 0; i < ReservedWordCount; ++i) {
    if (SameTextIgnoringAsciiCase(text, Words[static_cast<size_t>(i)])) return i;
  }
  // The result is int rather than TReservedWord so that -1 can mark text that is no reserved word.
  // Callers test for it before converting.
  return -1;
}
