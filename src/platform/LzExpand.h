#pragma once
// Expander of LZ-compressed distribution files (the SZDD format of the DOS and Windows "compress"
// tools, and its QBasic variant), with the expanded-name query. Byte-compatible with Debian's
// mscompress/msexpand. Damaged or lying input makes the expansion fail; it never reads or writes
// outside its buffers and never allocates what a header claims.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>
#include <memory>

enum class LzKind {
  Plain,   // neither magic: the file is not compressed
  Szdd,    // "SZDD" 88 F0 27 33, method 'A', missing name character, length; data from byte 14
  QBasic,  // "SZ " 88 F0 27 33 D1, length; data from byte 12
};

struct LzHeader {
  LzKind kind = LzKind::Plain;
  char missingChar = 0;  // SZDD only: the last character of the original name (0: not recorded)
  quint32 length = 0;    // the expanded length the header claims
  int dataOffset = 0;    // where the compressed data begins
};

// Enough leading bytes to recognise either header.
inline constexpr int kLzHeaderBytes = 14;

// Recognises the header at the start of a file from its first `size` bytes. A file without
// either magic is Plain (true). False when a magic is there but the header is cut short or names
// a method other than 'A'.
bool ReadLzHeader(const char* data, qsizetype size, LzHeader& header);

// The LZSS stage as a push decoder: feed it the compressed bytes after the header in pieces of
// any size; it hands the expanded bytes to `sink` in pieces of up to 64 KB. It writes exactly the
// header's length. Data that goes on after that length (a literal or a pair past it, or a pair
// reaching beyond it) makes the data bad: the header would cut the file short. Tolerated are what
// compressors leave at the end: unused bits of the last control byte, a control byte with no items
// after it, and mscompress's padding of an empty file (a length of 0 with one literal).
class LzDecoder {
 public:
  // Receives expanded bytes; returns false to stop the decoding (a write error).
  using Sink = std::function<bool(const char* data, qsizetype size)>;

  LzDecoder(const LzHeader& header, Sink sink);

  // False once the data is known to be bad or the sink refused; it stays false.
  bool Feed(const char* data, qsizetype size);
  // Call at the end of the input: true when the data ended after a whole pair and gave exactly
  // the header's length (everything is then handed to the sink).
  bool Finish();

  quint64 produced() const { return produced_; }

 private:
  bool Flush();
  bool FeedPending(const uchar*& p, const uchar* end);

  static constexpr int kWindow = 4096;
  static constexpr qsizetype kOutChunk = 64 * 1024;

  Sink sink_;
  std::array<uchar, kWindow> window_;
  std::unique_ptr<uchar[]> out_;  // filled before it is read: no need to clear it
  qsizetype outSize_;
  qsizetype outPos_ = 0;
  unsigned writePos_;
  quint64 length_;
  quint64 produced_ = 0;
  unsigned control_ = 0;  // the current control byte, shifted down as its bits are used
  int bitsLeft_ = 0;      // bits of `control_` still to use
  int pendingFirst_ = -1; // first byte of a pair whose second byte has not arrived yet
  bool anyGroup_ = false; // a control byte has been read
  bool laterGroup_ = false; // the current group is not the first
  bool bad_ = false;
};

// Expands a whole compressed image in memory (a Plain image comes back unchanged). False when the
// image is bad or would expand beyond `maxOutput` bytes; `out` then holds nothing useful.
bool ExpandLzData(const QByteArray& image, QByteArray& out, qint64 maxOutput = 64 * 1024 * 1024);

// The name `source` had before compression: when the file is SZDD, its name ends with "_" and its
// header records the missing character, the "_" is replaced by that character (a letter takes the
// case of the name's last letter: README.TX_ with 't' gives README.TXT). Otherwise, also for an
// uncompressed file, the source name unchanged. An SZDD file that records no character and whose
// extension is not three characters long ("readme.txt_", as mscompress names it) loses its "_".
// `ok` is false when the file cannot be read.
QString GetExpandedName(const QString& source, bool* ok = nullptr);

// `target` with its extension (from the last "." of its file name) replaced by the extension of
// `name`, or removed when `name` has none.
QString ReplaceExtension(const QString& target, const QString& name);

// Expands `source` into `target` (an uncompressed source is copied unchanged). When the expanded
// name can be read, `target` first takes its extension. The target is written through a
// temporary file beside it and renamed into place only on success, so a failure leaves no target
// (and an existing one unchanged). Returns 0 on success, -1 on failure.
int ExpandLzFile(const QString& source, QString& target);
// Expands `source` into the open, empty file `outFd` with the source's permission bits; the name
// and what to do with a failure are the caller's. 0 on success, -1 on failure.
int ExpandLzToFd(const QString& source, int outFd);
