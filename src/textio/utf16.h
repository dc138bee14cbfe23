// Windows PowerShell 5.1 redirects a program's output into a file as UTF-16
// with a byte-order mark, so an error file made there (`FL32 t.for >
// temp.out`) is UTF-16. A text file that begins with such a mark is read as
// UTF-16 and turned into UTF-8 before anything else sees it; every line rule
// then applies to the UTF-8 text. A file without the mark is read byte for
// byte, as ever.
#ifndef ZENTO_TEXTIO_UTF16_H_
#define ZENTO_TEXTIO_UTF16_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace zento::textio {

enum class ByteOrder { kLittleEndian, kBigEndian };

// The byte order that the first bytes of a file mark it as UTF-16 in: FF FE
// little-endian, FE FF big-endian. Any other start marks nothing; a UTF-8
// mark (EF BB BF) stays part of the text like any other bytes.
std::optional<ByteOrder> Utf16Mark(std::span<const char> first);

// Turns UTF-16 text, given as bytes in pieces split anywhere, into UTF-8 put
// into pieces of any size: the pieces give the same text as the whole. A
// surrogate without its partner, and an odd byte at the end, become U+FFFD.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(ByteOrder order = ByteOrder::kLittleEndian) : order_(order) {}

  struct Progress {
    std::size_t taken;  // bytes of the input used up
    std::size_t made;   // bytes of UTF-8 put into the output
  };
  // Decodes from the front of `in` into the front of `out`, as far as both
  // go. A byte whose partner has not come yet and a high surrogate whose low
  // one has not are held for the next input, and so is the rest of a
  // character that `out` has no room for. Given room in `out`, it always
  // takes or makes something.
  Progress Decode(std::span<const char> in, std::span<char> out);
  // After the last input: what is held, a held byte or high surrogate each
  // as U+FFFD. Gives 0 once nothing is left.
  std::size_t Finish(std::span<char> out);

 private:
  // What Decode and Finish put out: the UTF-8 of a character goes into the
  // output while it has room, the rest of it is owed.
  struct Sink {
    std::span<char> out;
    std::size_t made;
  };
  void Put(Sink& sink, char32_t character);
  void GiveOwed(Sink& sink);
  bool owes() const { return owed_from_ != owed_to_; }

  ByteOrder order_;
  bool byte_held_ = false;
  unsigned char held_byte_ = 0;  // the first byte of a code unit
  char16_t high_ = 0;            // a high surrogate waiting for its low one; 0 when none
  // At most two characters of three bytes: a surrogate without its partner
  // and the character after it, put out by one step.
  std::array<char, 8> owed_{};
  std::size_t owed_from_ = 0;
  std::size_t owed_to_ = 0;
};

// The text of a file that began with a UTF-16 mark: its bytes read into a
// raw block of their own and handed on as UTF-8 a block at a time. Raw bytes
// left over when a block is full (text in three-byte characters) make the
// next block without a read.
template <std::size_t kSize>
class Utf16Input {
 public:
  // The file is read as UTF-16.
  bool active() const { return active_; }

  // Given the first bytes of the file, `count` of them in `first` (which has
  // room for two), and `read(to, size)`, which reads up to `size` more and
  // tells how many (0 at the end of the file): whether they begin with a
  // UTF-16 mark. If they do, the bytes after it are the first of the raw
  // text. A pipe may hand the mark's two bytes over in two reads.
  template <typename Read>
  bool Begin(std::span<char> first, std::size_t& count, Read&& read) {
    if (count == 1 && (first[0] == '\xff' || first[0] == '\xfe')) count += read(&first[1], 1);
    std::optional<ByteOrder> order = Utf16Mark(first.first(count));
    if (!order) return false;
    decoder_ = Utf16Decoder(*order);
    std::memcpy(raw_.data(), first.data() + 2, count - 2);
    taken_ = 0;
    filled_ = count - 2;
    ended_ = false;
    active_ = true;
    return true;
  }

  // Fills `block` with the next UTF-8 text, reading up to a block of raw
  // bytes when the ones read are used up, and tells how many bytes it put
  // there: 0 at the end of the file.
  template <typename Read>
  std::size_t Fill(std::span<char> block, Read&& read) {
    for (;;) {
      if (taken_ == filled_ && !ended_) {
        filled_ = read(raw_.data(), std::min(block.size(), raw_.size()));
        taken_ = 0;
        ended_ = filled_ == 0;
      }
      if (ended_) return decoder_.Finish(block);
      Utf16Decoder::Progress done =
          decoder_.Decode(std::span<const char>(raw_).subspan(taken_, filled_ - taken_), block);
      taken_ += done.taken;
      // Bytes that make nothing yet (half a code unit, a high surrogate)
      // wait for the next read.
      if (done.made > 0) return done.made;
    }
  }

 private:
  std::array<char, kSize> raw_;
  std::size_t taken_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  bool active_ = false;
  Utf16Decoder decoder_;
};

}  // namespace zento::textio

#endif  // ZENTO_TEXTIO_UTF16_H_
