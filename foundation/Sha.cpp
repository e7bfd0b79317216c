/*
 * Computes SHA-1 and SHA-256 digests over data that arrives in pieces of any length. A caller
 * starts with a fresh or Reset object, feeds it through Update or the helpers built on it, calls
 * Final once and then reads the digest. Update hands whole 64-byte blocks to Transform straight
 * from the caller's memory and keeps only the remainder in the object; Final appends padding and
 * length and hashes what is left. SHA-1 blocks pass through Sha1Blocks, which picks the
 * processor's instructions or the portable rounds at each call; the switch for that choice is the
 * only changeable state that hash objects share.
 */
#include "foundation/Sha.h"

#include "foundation/Paths.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Set only for x86 targets; elsewhere the intrinsics do not exist and only the portable rounds are
// built.
#define OCULENT_SHA1_INSTRUCTIONS 1
#endif

namespace {

constexpr uint32_t kSha1Initial[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

constexpr uint32_t kSha256Initial[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                        0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

constexpr uint32_t kSha256Rounds[64] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2};

constexpr size_t kBlockSize = 64;
// The last 8 bytes of the final block hold the message length in bits.
constexpr size_t kLengthOffset = kBlockSize - 8;
// A multiple of the block size: a full chunk is 128 blocks, so with nothing pending it is hashed
// without a copy into the object's buffer.
constexpr size_t kFileChunkSize = 8192;

// Built from single bytes, so neither the host's byte order nor the alignment of the data matters:
// 61 62 63 80 gives 0x61626380.
uint32_t LoadBigEndian32(const unsigned char* bytes) {
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

void StoreBigEndian32(uint32_t value, unsigned char* bytes) {
    for (int i = 3; i >= 0; --i) {
        bytes[i] = static_cast<unsigned char>(value);
        value >>= 8;
    }
}

// Writes the low byte last: a length of 24 bits becomes seven zero bytes and 0x18.
void StoreBigEndian64(uint64_t value, unsigned char* bytes) {
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<unsigned char>(value);
        value >>= 8;
    }
}

// Digests may key ciphers: their state is cleared in a way the compiler cannot drop.
void Wipe(void* memory, size_t count) {
    explicit_bzero(memory, count);
}

// The high half of a byte comes first, so 0xA9 gives "A9" and the text has two digits per byte,
// leading zeros included.
std::string ToUpperHex(const unsigned char* bytes, size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex(count * 2, '0');
    for (size_t i = 0; i < count; ++i) {
        hex[2 * i] = kDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return hex;
}

// The four round functions of SHA-1, twenty rounds each.
template <int Group> uint32_t Sha1Function(uint32_t b, uint32_t c, uint32_t d) {
    // Groups 1 and 3 share the last branch; their rounds differ only in the constant Sha1Round
    // adds.
    if constexpr (Group == 0)
        return d ^ (b & (c ^ d)); // (b & c) | (~b & d)
    else if constexpr (Group == 2)
        return (b & c) | (d & (b | c)); // (b & c) | (b & d) | (c & d)
    else
        return b ^ c ^ d;
}

// Round T. The five words stay where they are in v[] and only their roles turn (a is the word
// the round before wrote): nothing is copied, and the schedule rolls in sixteen words.
template <int Group, int T> inline void Sha1Round(uint32_t v[5], uint32_t w[16]) {
    constexpr uint32_t k[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    // Word T needs the words 3, 8, 14 and 16 before it, and slot T % 16 still holds the oldest of
    // them. For T = 16 the slots read are 13, 8, 2 and 0, and slot 0 is then overwritten.
    if constexpr (T >= 16)
        w[T % 16] = std::rotl(w[(T + 13) % 16] ^ w[(T + 8) % 16] ^ w[(T + 2) % 16] ^ w[T % 16], 1);
    // In round 0 the roles a..e are v[0]..v[4]; in round 1 a is v[4], just written as e, and b is
    // v[0]. The roles repeat every five rounds, so after 80 they are back in their first places.
    uint32_t& a = v[(80 - T) % 5];
    uint32_t& b = v[(81 - T) % 5];
    uint32_t& c = v[(82 - T) % 5];
    uint32_t& d = v[(83 - T) % 5];
    uint32_t& e = v[(84 - T) % 5];
    e += std::rotl(a, 5) + Sha1Function<Group>(b, c, d) + k[Group] + w[T % 16];
    // Turned in place, because this word is c in the next round.
    b = std::rotl(b, 30);
}

// The fold over the comma runs the rounds strictly in order, as each needs the words the one
// before left. T / 20 picks the group: round 39 is in group 1, round 40 in group 2.
template <int... T> inline void Sha1AllRounds(uint32_t v[5], uint32_t w[16], std::integer_sequence<int, T...>) {
    (Sha1Round<T / 20, T>(v, w), ...);
}

void Sha1BlocksPortable(uint32_t words[5], const unsigned char* blocks, size_t blockCount) {
    for (; blockCount > 0; --blockCount, blocks += kBlockSize) {
        // Loaded afresh for each block, since the rounds overwrite these sixteen words with later
        // schedule words.
        uint32_t w[16];
        for (int t = 0; t < 16; ++t)
            w[t] = LoadBigEndian32(blocks + 4 * t);
        uint32_t v[5] = {words[0], words[1], words[2], words[3], words[4]};
        Sha1AllRounds(v, w, std::make_integer_sequence<int, 80>());
        // The block's result is added to the state it started from; v[i] matches words[i] only
        // because 80 is a multiple of five.
        for (int i = 0; i < 5; ++i)
            words[i] += v[i];
    }
}

#ifdef OCULENT_SHA1_INSTRUCTIONS

// The SHA extensions keep a, b, c, d in one register (a in the top lane) and e in the top lane
// of another; each sha1rnds4 runs four rounds of the function chosen by its immediate.
#define OCULENT_SHA1_TARGET __attribute__((target("sha,ssse3,sse4.1")))

// Words 4g..4g+3 of the schedule from the four groups before them, held in a ring of four.
OCULENT_SHA1_TARGET inline __m128i NextScheduleGroup(const __m128i ring[4], int g) {
    // For g = 4 the ring holds words 0-3, 4-7, 8-11 and 12-15. The first step combines the words
    // 16 and 14 back, the plain xor adds those 8 back, and the last step adds those 3 back and
    // rotates by one.
    const __m128i mixed = _mm_xor_si128(_mm_sha1msg1_epu32(ring[g % 4], ring[(g + 1) % 4]), ring[(g + 2) % 4]);
    return _mm_sha1msg2_epu32(mixed, ring[(g + 3) % 4]);
}

// Groups first..last - 1 of four rounds each, all with round function F.
template <int F>
OCULENT_SHA1_TARGET inline void Sha1RoundGroups(int first, int last, __m128i& abcd, __m128i& previous,
                                                __m128i ring[4]) {
    for (int g = first; g < last; ++g) {
        if (g >= 4)
            ring[g % 4] = NextScheduleGroup(ring, g);
        // e of these rounds: the a the group before began with, turned by 30, plus this group's words.
        const __m128i e = _mm_sha1nexte_epu32(previous, ring[g % 4]);
        // Saved before the rounds replace it: the next group derives its e from the a that this
        // group started with.
        previous = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, F);
    }
}

OCULENT_SHA1_TARGET void Sha1BlocksInstructions(uint32_t words[5], const unsigned char* blocks, size_t blockCount) {
    // Message words are big-endian: all sixteen bytes reversed puts word 0 in the top lane.
    const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    // The shuffle 0x1B reverses the four lanes, which moves words[0], the a, from the lowest lane
    // to the top one.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(words[4]), 0, 0, 0);
    for (; blockCount > 0; --blockCount, blocks += kBlockSize) {
        // Both are kept because the block's result is added to the state from before it.
        const __m128i abcdBefore = abcd;
        const __m128i eBefore = e0;
        __m128i ring[4];
        for (int g = 0; g < 4; ++g)
            ring[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)), byteOrder);
        // Group 0 takes e as it is; every later one derives it from the a before it.
        __m128i previous = abcd;
        // Takes e by plain addition, as there is no earlier group to derive it from; the schedule
        // words 0..3 are already in ring[0].
        abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e0, ring[0]), 0);
        // Groups 1 to 4 are rounds 4..19. Together with group 0 they finish the first twenty
        // rounds; the next three calls take five groups, twenty rounds, each.
        Sha1RoundGroups<0>(1, 5, abcd, previous, ring);
        Sha1RoundGroups<1>(5, 10, abcd, previous, ring);
        Sha1RoundGroups<2>(10, 15, abcd, previous, ring);
        Sha1RoundGroups<3>(15, 20, abcd, previous, ring);
        // Does two steps at once: it turns the a from before the last group into the final e and
        // adds the e from before the block.
        e0 = _mm_sha1nexte_epu32(previous, eBefore);
        abcd = _mm_add_epi32(abcd, abcdBefore);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words), _mm_shuffle_epi32(abcd, 0x1B));
    words[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

// The static is initialised under the language's own guard, so threads hashing for the first time
// together get one finished answer.
bool ProcessorOffersSha1Instructions() {
    static const bool offered = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d))
            return false;
        // Both bits are read out before the second query overwrites c. The block code needs SSSE3
        // for its byte shuffle and SSE4.1 to extract e, besides the SHA instructions themselves.
        const bool ssse3 = (c & bit_SSSE3) != 0;
        const bool sse41 = (c & bit_SSE4_1) != 0;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
            return false;
        return ssse3 && sse41 && (b & bit_SHA) != 0;
    }();
    return offered;
}

#else

// Lets Sha1UsesShaInstructions give an answer on processors for which no instruction path is
// built.
bool ProcessorOffersSha1Instructions() {
    return false;
}

#endif

// True keeps SHA-1 on the portable rounds even where the instructions exist.
std::atomic<bool> sha1PortableForced{false};

// Both paths take and leave the state as a..e in words[0..4], so the switch may change between two
// calls for one message without altering the digest. Relaxed order is enough, because the flag
// guards no other data.
void Sha1Blocks(uint32_t words[5], const unsigned char* blocks, size_t blockCount) {
#ifdef OCULENT_SHA1_INSTRUCTIONS
    if (!sha1PortableForced.load(std::memory_order_relaxed) && ProcessorOffersSha1Instructions()) {
        Sha1BlocksInstructions(words, blocks, blockCount);
        return;
    }
#endif
    Sha1BlocksPortable(words, blocks, blockCount);
}

} // namespace

bool Sha1UsesShaInstructions() {
    return !sha1PortableForced.load() && ProcessorOffersSha1Instructions();
}

// The flag is stored negated, so the old value is negated again on the way out. The first call
// returns true even on a processor without the instructions: it reports the setting, not the path
// in use.
bool SetSha1ShaInstructions(bool use) {
    return !sha1PortableForced.exchange(!use);
}

// Hash_t

void Hash_t::UpdateBytes(const std::vector<unsigned char>& bytes) {
    // An empty vector may give a null pointer; both Update methods ignore a null pointer or a zero
    // count.
    Update(bytes.data(), bytes.size());
}

void Hash_t::UpdateText(const std::string& text) {
    Update(text.data(), text.size());
}

// Adds the file's contents to the running hash and neither resets nor finishes it; the caller does
// both. After a failed read the bytes already taken remain in the hash, so it needs Reset before
// further use.
bool Hash_t::HashFile(const char* path) {
    if (path == nullptr)
        return false;
    // The "e" closes the descriptor on exec, so a program started meanwhile does not inherit it.
    FILE* file = std::fopen(NativePath(path).c_str(), "rbe");
    if (file == nullptr)
        return false;
    // Only a regular file has a length to hash; a folder or a pipe would hash as empty.
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(file);
        return false;
    }
    // The length is fixed here: bytes appended later are not hashed, and a file that shrinks runs
    // into an empty read and gives false. A file of 10000 bytes is read as 8192 and then 1808.
    uint64_t remaining = static_cast<uint64_t>(status.st_size);
    unsigned char chunk[kFileChunkSize];
    while (remaining > 0) {
        size_t wanted = static_cast<size_t>(std::min<uint64_t>(remaining, sizeof chunk));
        size_t got = std::fread(chunk, 1, wanted, file);
        if (got == 0) {
            std::fclose(file);
            return false;
        }
        Update(chunk, got);
        remaining -= got;
    }
    std::fclose(file);
    return true;
}

// SHA1

SHA1::SHA1() {
    Reset();
}

SHA1::~SHA1() {
    Wipe(words_, sizeof words_);
    Wipe(&bitCount_, sizeof bitCount_);
    Wipe(buffer_, sizeof buffer_);
    Wipe(digest_, sizeof digest_);
}

// Also clears the digest, so a result must be read before the object is reset for the next
// message.
void SHA1::Reset() {
    std::copy(std::begin(kSha1Initial), std::end(kSha1Initial), words_);
    bitCount_ = 0;
    Wipe(buffer_, sizeof buffer_);
    Wipe(digest_, sizeof digest_);
}

// Tops up a partly filled buffer first, then hashes whole blocks in place, then stores the rest.
// Calls with 100 and 50 bytes hash 64 and keep 36, then fill up with 28, hash, and keep 22.
void SHA1::Update(const void* data, size_t count) {
    if (count == 0 || data == nullptr)
        return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Derived from the count before this call's bytes are added; after the addition it would point
    // behind them.
    size_t pending = static_cast<size_t>(bitCount_ / 8 % kBlockSize);
    bitCount_ += static_cast<uint64_t>(count) * 8;
    if (pending > 0) {
        size_t taken = std::min(count, kBlockSize - pending);
        std::memcpy(buffer_ + pending, bytes, taken);
        bytes += taken;
        count -= taken;
        if (pending + taken < kBlockSize)
            return;
        Transform(buffer_, 1);
    }
    const size_t wholeBlocks = count / kBlockSize;
    if (wholeBlocks > 0) {
        Transform(bytes, wholeBlocks);
        bytes += wholeBlocks * kBlockSize;
        count -= wholeBlocks * kBlockSize;
    }
    // The buffer is empty at this point, either from the start or because its block was just
    // hashed, so the rest goes to its beginning.
    if (count > 0)
        std::memcpy(buffer_, bytes, count);
}

// Pads with 0x80, zeros and the bit length, so that the message ends on a block boundary.
void SHA1::Final() {
    const uint64_t bits = bitCount_;
    size_t pending = static_cast<size_t>(bits / 8 % kBlockSize);
    buffer_[pending++] = 0x80;
    // The marker may leave no room for the length. With 55 bytes pending it makes 56 and one block
    // is enough; with 56 it makes 57, so this block is filled with zeros and hashed, and the
    // length goes into a second one.
    if (pending > kLengthOffset) {
        std::memset(buffer_ + pending, 0, kBlockSize - pending);
        Transform(buffer_, 1);
        pending = 0;
    }
    std::memset(buffer_ + pending, 0, kLengthOffset - pending);
    StoreBigEndian64(bits, buffer_ + kLengthOffset);
    Transform(buffer_, 1);
    for (size_t i = 0; i < 5; ++i)
        StoreBigEndian32(words_[i], digest_ + 4 * i);
    // Nothing of the message stays behind; hashing again needs Reset.
    Wipe(words_, sizeof words_);
    bitCount_ = 0;
    Wipe(buffer_, sizeof buffer_);
}

std::string SHA1::GetHex() {
    return ToUpperHex(digest_, sizeof digest_);
}

// The destination needs room for 20 bytes; before Final the copy holds zeros, not a partial
// digest.
bool SHA1::GetDigest(unsigned char* destination) {
    if (destination == nullptr)
        return false;
    std::memcpy(destination, digest_, sizeof digest_);
    return true;
}

void SHA1::Transform(const unsigned char* blocks, size_t blockCount) {
    Sha1Blocks(words_, blocks, blockCount);
}

// SHA2

SHA2::SHA2() {
    Reset();
}

SHA2::~SHA2() {
    Wipe(&pending_, sizeof pending_);
    Wipe(&totalBytes_, sizeof totalBytes_);
    Wipe(block_, sizeof block_);
    Wipe(words_, sizeof words_);
    Wipe(digest_, sizeof digest_);
}

void SHA2::Reset() {
    std::copy(std::begin(kSha256Initial), std::end(kSha256Initial), words_);
    pending_ = 0;
    totalBytes_ = 0;
    Wipe(block_, sizeof block_);
    Wipe(digest_, sizeof digest_);
}

// Works like SHA1::Update but keeps two counters: totalBytes_ grows only when blocks are hashed
// and pending_ counts what waits in block_, so their sum is the message length so far.
void SHA2::Update(const void* data, size_t count) {
    if (count == 0 || data == nullptr)
        return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (pending_ > 0) {
        size_t taken = std::min(count, kBlockSize - pending_);
        std::memcpy(block_ + pending_, bytes, taken);
        pending_ += taken;
        bytes += taken;
        count -= taken;
        if (pending_ < kBlockSize)
            return;
        Transform(block_, 1);
        totalBytes_ += kBlockSize;
        pending_ = 0;
    }
    size_t wholeBlocks = count / kBlockSize;
    if (wholeBlocks > 0) {
        Transform(bytes, wholeBlocks);
        totalBytes_ += static_cast<uint64_t>(wholeBlocks) * kBlockSize;
        bytes += wholeBlocks * kBlockSize;
        count -= wholeBlocks * kBlockSize;
    }
    if (count > 0)
        std::memcpy(block_, bytes, count);
    // Also stores zero when the data ended on a block boundary, which keeps pending_ below 64
    // between calls.
    pending_ = count;
}

void SHA2::Final() {
    // The length is counted in 64 bits: a 32-bit bit count goes wrong from 512 MiB on.
    const uint64_t bits = (totalBytes_ + pending_) * 8;
    // The marker and the 8 length bytes must fit behind the pending ones: 55 bytes end in one
    // block, 56 need two. block_ has 128 bytes so that both can be built and hashed together.
    const size_t blocks = pending_ < kLengthOffset ? 1 : 2;
    const size_t end = blocks * kBlockSize;
    block_[pending_] = 0x80;
    // Zeros exactly the gap between marker and length: none for 55 pending bytes, 63 for 56.
    std::memset(block_ + pending_ + 1, 0, end - 8 - pending_ - 1);
    StoreBigEndian64(bits, block_ + end - 8);
    Transform(block_, blocks);
    for (size_t i = 0; i < 8; ++i)
        StoreBigEndian32(words_[i], digest_ + 4 * i);
    // Nothing of the message stays behind; hashing again needs Reset.
    Wipe(words_, sizeof words_);
    pending_ = 0;
    totalBytes_ = 0;
    Wipe(block_, sizeof block_);
}

std::string SHA2::GetHex() {
    return ToUpperHex(digest_, sizeof digest_);
}

// The destination needs room for 32 bytes.
bool SHA2::GetDigest(unsigned char* destination) {
    if (destination == nullptr)
        return false;
    std::memcpy(destination, digest_, sizeof digest_);
    return true;
}

void SHA2::Transform(const unsigned char* blocks, size_t blockCount) {
    uint32_t schedule[64];
    for (; blockCount > 0; --blockCount, blocks += kBlockSize) {
        for (int t = 0; t < 16; ++t)
            schedule[t] = LoadBigEndian32(blocks + 4 * t);
        // Each later word mixes those 16, 15, 7 and 2 places before it; the unsigned sums wrap at
        // 32 bits, as the algorithm requires.
        for (int t = 16; t < 64; ++t) {
            uint32_t s0 = std::rotr(schedule[t - 15], 7) ^ std::rotr(schedule[t - 15], 18) ^ (schedule[t - 15] >> 3);
            uint32_t s1 = std::rotr(schedule[t - 2], 17) ^ std::rotr(schedule[t - 2], 19) ^ (schedule[t - 2] >> 10);
            schedule[t] = schedule[t - 16] + s0 + schedule[t - 7] + s1;
        }

        uint32_t a = words_[0], b = words_[1], c = words_[2], d = words_[3];
        uint32_t e = words_[4], f = words_[5], g = words_[6], h = words_[7];
        for (int t = 0; t < 64; ++t) {
            uint32_t sum1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
            // Takes the bit of f where e is set and the bit of g where it is clear.
            uint32_t choose = (e & f) ^ (~e & g);
            uint32_t first = h + sum1 + choose + kSha256Rounds[t] + schedule[t];
            uint32_t sum0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
            uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            uint32_t second = sum0 + majority;
            // The roles shift from the last to the first, so each word is read before it is
            // overwritten; e takes d before d takes c.
            h = g;
            g = f;
            f = e;
            e = d + first;
            d = c;
            c = b;
            b = a;
            a = first + second;
        }
        // Adding to the old state, not replacing it, chains this block to all blocks before it.
        words_[0] += a;
        words_[1] += b;
        words_[2] += c;
        words_[3] += d;
        words_[4] += e;
        words_[5] += f;
        words_[6] += g;
        words_[7] += h;
    }
}

std::string GetSha1Hex(const std::string& text) {
    SHA1 hash;
    hash.Update(text.data(), text.size());
    hash.Final();
    return hash.GetHex();
}

std::string GetSha256Hex(const std::string& text) {
    SHA2 hash;
    hash.Reset();
    hash.Update(text.data(), text.size());
    hash.Final();
    return hash.GetHex();
}
