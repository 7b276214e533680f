#pragma once
// An internal file read and written through the page cache of a session: its changes stay
// private to the session until it commits (or vanish when it rolls back), like any other page.
//
// The stored bytes may be compressed (zlib with the level given as the mode, bzip2 with the
// block size given as the mode, or the engine's own compressor); the header keeps the algorithm
// and the uncompressed size, and reading gives back the uncompressed bytes.
//
// When the file shrinks, the chain is cut behind its new last page and the surplus pages are
// removed with the session's commit, so that no page is left allocated but unreferenced.

#include <cstdint>
#include <vector>

#include "engine/disk/KDBInternalFileHeader.h"
#include "engine/disk/KDBPageGuard.h"
#include "engine/streams/KDBCompression.h"

class TKDBDiskPageManager;

class TKDBInternalDBTransactedAccessFile {
 public:
  TKDBInternalDBTransactedAccessFile(TKDBDiskPageManager& pageManager, uint16_t pageTypeID);

  // Adds the start page with an empty header and opens the file on it; 30383 when the file is
  // open. Answers the start page.
  int32_t CreateFile(int32_t sessionID);
  void OpenFile(int32_t startPageNo);
  void CloseFile() { FStartPageNo = -1; }
  // Removes every page of the chain starting at startPageNo (freed when the session commits) and
  // closes the file.
  void DeleteFile(int32_t sessionID, int32_t startPageNo);
  // Resets the header to an empty file; 20301 when closed.
  void InitFileHeader(int32_t sessionID);

  // The header of the start page. reloaded: the page was just read from the file.
  void GetFileSize(int32_t sessionID, int32_t& size, bool synchronize, bool& reloaded,
                   TKDBCompressionAlgorithm& algorithm, int32_t& uncompressedSize);
  // The uncompressed size.
  int32_t GetSize(int32_t sessionID);
  // Makes the chain hold newSize stored bytes and records the sizes and algorithm in the header;
  // 20300 when the chain ends before the pages the old size needs.
  void SetFileSize(int32_t sessionID, int32_t newSize, TKDBCompressionAlgorithm algorithm, int32_t uncompressedSize);

  // Reads the first count uncompressed bytes: 30387 when the file is smaller, 30388 when the
  // chain holds fewer stored bytes than the header says, 20189 when they do not decompress.
  void ReadFile(int32_t sessionID, void* buffer, bool synchronize, int32_t count);
  // Reads all uncompressed bytes.
  std::vector<uint8_t> ReadWholeFile(int32_t sessionID, bool synchronize);
  // Replaces the contents with count bytes, compressed with algorithm and mode (20187 when the
  // compressor fails).
  void WriteFile(int32_t sessionID, const void* buffer, uint8_t mode, TKDBCompressionAlgorithm algorithm,
                 int32_t count);

  // The byte lock on the first byte of the start page.
  bool LockFile();
  bool UnlockFile();

  bool IsOpened() const { return FStartPageNo != -1; }
  int32_t StartPageNo() const { return FStartPageNo; }

 private:
  void CheckOpened(const char* operation) const;
  TKDBPageGuard GetChainPage(int32_t sessionID, int32_t pageNo, bool synchronize) const;
  // Makes the chain exactly pageCount pages long; oldPageCount pages must already be there.
  void ResizeChain(int32_t sessionID, int32_t oldPageCount, int32_t pageCount);
  // Removes the pages of a chain from pageNo on, stopping at its end or at a page met before.
  void RemoveChain(int32_t sessionID, int32_t pageNo);
  // Reads up to count stored bytes from the chain; answers how many it found.
  int32_t ReadStoredBytes(int32_t sessionID, bool synchronize, uint8_t* buffer, int32_t count);
  void WriteStoredBytes(int32_t sessionID, const uint8_t* buffer, int32_t count);
  // The most stored bytes the database file can hold, an upper bound for any stored size.
  int64_t StoredBytesLimit() const;

  TKDBDiskPageManager& LPageManager;
  int32_t FStartPageNo = -1;
  uint16_t FPageTypeID;
};
