#pragma once
// Byte-string and BLOB fields. Native forms: a bytes field Size bytes; a var-bytes field a
// 16-bit length followed by Size bytes. BLOB, memo and wide-memo fields have no native buffer:
// their contents go through the dataset's CreateBlobStream (a wide memo holds UTF-16LE bytes).

#include <memory>

#include "platform/data/Fields.h"
#include "platform/data/Stream.h"

class TBytesField : public TField {
 public:
  explicit TBytesField(int size = 16) : TBytesField(ftBytes, size) {}
  int DataSize() const override { return Size(); }
  std::string AsString() const override;  // the raw bytes
  void SetAsString(const std::string& value) override;
  TVariant AsVariant() const override;

 protected:
  TBytesField(TFieldType dataType, int size) : TField(dataType, size) {}
};

class TVarBytesField : public TBytesField {
 public:
  explicit TVarBytesField(int size = 16) : TBytesField(ftVarBytes, size) {}
  int DataSize() const override { return Size() + 2; }
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
};

class TBlobField : public TField {
 public:
  explicit TBlobField(TFieldType dataType = ftBlob) : TField(dataType, 0) {}
  int DataSize() const override { return 0; }
  bool IsBlob() const override { return true; }
  int64_t BlobSize() const;
  std::string AsString() const override;  // the whole contents
  void SetAsString(const std::string& value) override;
  TVariant AsVariant() const override;

 protected:
  // Shows "(BLOB)" and the like in place of the contents; "(Blob)" when there are none.
  std::string GetText(bool displayText) const override;
  std::unique_ptr<TStream> OpenStream(TBlobStreamMode mode) const;
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TFieldType dataType = ftMemo) : TBlobField(dataType) {}
};

class TWideMemoField : public TBlobField {
 public:
  TWideMemoField() : TBlobField(ftWideMemo) {}
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  std::u16string AsWideString() const override;
  void SetAsWideString(const std::u16string& value) override;
  TVariant AsVariant() const override;
};
