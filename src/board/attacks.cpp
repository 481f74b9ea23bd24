// The search for the slider lookups' numbers, once per process.
#include "attacks.hpp"

#include <bit>

namespace vondrel {
namespace {

// A small fixed-seed generator, so that every process finds the same numbers.
class XorShift {
public:
    // The shifts and exclusive-ors change the state, while the multiplication scrambles only the
    // returned number and is not fed back.
    Bitboard next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 2685821657736338717ULL;
    }
    // Numbers with few bits set find a mapping far sooner.
    Bitboard sparse() { return next() & next() & next(); }

private:
    // The state must not be zero: shifts and exclusive-ors of zero give zero again, so every
    // number would be 0 and the filter in find_magic would loop forever.
    Bitboard state_ = 0x9E3779B97F4A7C15ULL;
};

// Goes along the rays one by one, which is slow but needs no table; its result is what a slot has
// to hold.
template <std::size_t D>
Bitboard walk(Square square, Bitboard occupied, const std::array<Ray, D>& rays) {
    Bitboard attacks = 0;
    for (const Ray ray : rays) attacks |= ray_attacks(ray, square, occupied);
    return attacks;
}

// The last square of a ray cannot block anything behind it.
template <std::size_t D>
Bitboard relevant_squares(Square square, const std::array<Ray, D>& rays) {
    Bitboard mask = 0;
    for (const Ray ray : rays) {
        const Bitboard squares = RAYS[ray][square];
        // A ray that leaves the board at once has no last square to look for.
        if (!squares) continue;
        // On a ray with a positive offset the farthest square is the highest bit, otherwise the
        // lowest, which squares & (~squares + 1) isolates: 0b1010 gives 0b0010. Each square
        // dropped from the mask halves the square's table.
        const Bitboard last = RAY_OFFSETS[ray] > 0 ? Bitboard{1} << msb(squares) : squares & (~squares + 1);
        mask |= squares & ~last;
    }
    return mask;
}

// Numbers this search found from its seed, kept so that a process need not search again; each is still
// checked before it is used, and a square whose number does not fit is searched for afresh.
constexpr Bitboard ROOK_NUMBERS[64] = {
    0x1080004008801020ULL, 0x0840092002C03000ULL, 0x1900200010400900ULL, 0x0880100008000480ULL,
    0x4200100420080200ULL, 0x8100020100080400ULL, 0x0200040110886200ULL, 0x0200008040220411ULL,
    0x0404800084400220ULL, 0x0000401000402000ULL, 0x0086001081220440ULL, 0x0408800800100280ULL,
    0x000A001201040820ULL, 0x8848800200840080ULL, 0x4001000100040200ULL, 0x0442000102105084ULL,
    0x9080010020804100ULL, 0x0040404000201009ULL, 0x0000808010002009ULL, 0x2200090021D00100ULL,
    0x0008008008040080ULL, 0x0004004002010040ULL, 0x0011040008015042ULL, 0x00000A0001768104ULL,
    0x0000800080204009ULL, 0x2010004140002001ULL, 0x9800200280100080ULL, 0x1000100080080080ULL,
    0x0050500500080100ULL, 0x0000020080040080ULL, 0x0C10010400420810ULL, 0x1040008200005104ULL,
    0x01808240088004A0ULL, 0x0882804004802000ULL, 0x0880402001001100ULL, 0x2000210409001000ULL,
    0x2000480131001500ULL, 0x0000800400800200ULL, 0x000002380C001003ULL, 0x4600084882000431ULL,
    0x0080002000504000ULL, 0x0300500020004002ULL, 0x0040408200220011ULL, 0x0010040008004040ULL,
    0x0000080004008080ULL, 0x0010040002008080ULL, 0x2012004881020004ULL, 0x8300842444820011ULL,
    0x0088403882010200ULL, 0x0820400080210100ULL, 0x0110910040A00300ULL, 0x0801100280080480ULL,
    0x0242009008200600ULL, 0x1002000489500200ULL, 0x0040800200010080ULL, 0x0091800041000080ULL,
    0x0000209300488001ULL, 0x04C1002414824001ULL, 0x020020000B001041ULL, 0x7000100004200901ULL,
    0x8002002004100802ULL, 0x30010002084C0007ULL, 0x0888221800813004ULL, 0x4000002840840112ULL,
};

// Indexed by square, like the rook numbers. A wrong entry costs a search at startup, not a wrong
// lookup, since fill() rejects it.
constexpr Bitboard BISHOP_NUMBERS[64] = {
    0x20C0090901061081ULL, 0x0024040094030104ULL, 0x8210810200290200ULL, 0x0011040484620000ULL,
    0x0081104002221000ULL, 0x0009012011001350ULL, 0x0081010802400380ULL, 0x0000420210010408ULL,
    0x0008105002280050ULL, 0x0001028484040044ULL, 0x2A00880810408804ULL, 0x7020022282000100ULL,
    0x0084040420100A50ULL, 0x000401010840E000ULL, 0x2020020210420888ULL, 0x0008084202012010ULL,
    0x2010400810018800ULL, 0x0445122008020840ULL, 0x0804100808002008ULL, 0x0008002104110100ULL,
    0x0061005820080800ULL, 0x2001000200820100ULL, 0x480C210084010800ULL, 0x3004442500480420ULL,
    0x1010102240048100ULL, 0x00182009084220A3ULL, 0x8803090A10004205ULL, 0x0208080040202020ULL,
    0x000C044084010040ULL, 0x00A1010002004106ULL, 0x6008210020640202ULL, 0x1600902112860801ULL,
    0x00042008C1220200ULL, 0x010C042002440140ULL, 0x5022080200040820ULL, 0x0402004042940100ULL,
    0x0860108400008020ULL, 0x000C080022021000ULL, 0x0264080652822100ULL, 0x4005031221010401ULL,
    0x0004502410008400ULL, 0x000500B010A20400ULL, 0x0415094050080800ULL, 0x080000201800A104ULL,
    0x4022A80304000110ULL, 0x4012140802028020ULL, 0x40200104010100A0ULL, 0x12810806008B0C41ULL,
    0x0020441008080000ULL, 0x2002120084045420ULL, 0x0704020062080002ULL, 0x0000001084040001ULL,
    0x0322200891240200ULL, 0xF040200210024800ULL, 0x0140824832008042ULL, 0x000210020A004602ULL,
    0x0083042805141020ULL, 0x002C12009A011000ULL, 0x0041A00044140400ULL, 0x00004004020A0202ULL,
    0x0000140010020210ULL, 0x2864160811012200ULL, 0x2060080841082A17ULL, 0xA010041108003100ULL,
};

// The two lists run in parallel: attacks[i] belongs to occupied[i].
struct Occupancies {
    std::vector<Bitboard> occupied;  // every subset of the mask
    std::vector<Bitboard> attacks;   // the attack set for each
};

template <std::size_t D>
Occupancies occupancies_of(Square square, Bitboard mask, const std::array<Ray, D>& rays) {
    Occupancies all;
    Bitboard subset = 0;
    do {  // the carry-rippler walk through the subsets of the mask
        all.occupied.push_back(subset);
        all.attacks.push_back(walk(square, subset, rays));
        // Subtracting the mask carries through the bits outside it, giving the next subset. For
        // mask 0b101 the subsets are 0, 0b001, 0b100, 0b101, then 0 again, which ends the loop;
        // the empty subset is recorded first, so the test has to come last.
        subset = (subset - mask) & mask;
    } while (subset);
    return all;
}

// Fills table by number; false when two occupancies with different attacks meet in one slot.
bool fill(const Occupancies& all, Bitboard number, unsigned shift, std::vector<Bitboard>& table,
          std::vector<unsigned>& filled_in, unsigned attempt) {
    for (std::size_t i = 0; i < all.occupied.size(); ++i) {
        // The product wraps at 64 bits and only its top bits are kept, so the slot is always below
        // the table's size, 2 to the power of the mask's bit count.
        const auto slot = static_cast<std::size_t>((all.occupied[i] * number) >> shift);
        // A slot counts as filled only if it carries this attempt's stamp, so the table needs no
        // clearing between attempts. Two occupancies may share a slot as long as their attacks are
        // equal.
        if (filled_in[slot] != attempt) {
            filled_in[slot] = attempt;
            table[slot] = all.attacks[i];
        } else if (table[slot] != all.attacks[i]) {
            return false;
        }
    }
    return true;
}

// Appends the square's slots to `slots`; the magic's attacks pointer is set once all are in place.
template <std::size_t D>
Magic find_magic(Square square, const std::array<Ray, D>& rays, Bitboard known, std::vector<Bitboard>& slots,
                 std::size_t& offset, XorShift& random) {
    const Bitboard mask = relevant_squares(square, rays);
    const int bits = std::popcount(mask);
    // The mask needs at least one square, as a shift by 64 is undefined. A mask of 12 squares
    // gives shift 52 and 4096 slots.
    const unsigned shift = static_cast<unsigned>(64 - bits);
    const Occupancies all = occupancies_of(square, mask, rays);
    std::vector<Bitboard> table(std::size_t{1} << bits);
    std::vector<unsigned> filled_in(table.size(), 0);
    Bitboard number = known;
    // Attempts count from 1 because the stamps start at 0, which must mean never filled. The first
    // attempt tries the known number; the loop ends only when a number fits.
    for (unsigned attempt = 1; !fill(all, number, shift, table, filled_in, attempt); ++attempt) {
        // A cheap filter before the costly fill(): a number that leaves fewer than 6 bits set in
        // the product's top byte is unlikely to spread the occupancies well.
        do number = random.sparse();
        while (std::popcount((mask * number) >> 56) < 6);
    }
    // An offset, not a pointer, because later squares make the vector grow and may move its
    // storage.
    offset = slots.size();
    slots.insert(slots.end(), table.begin(), table.end());
    return Magic{mask, number, nullptr, shift};
}

}  // namespace

SliderTables build_slider_tables() {
    SliderTables tables;
    XorShift random;
    std::array<std::size_t, 64> rook_offsets{}, bishop_offsets{};
    for (Square square = 0; square < 64; ++square) {
        tables.rook[square] =
            find_magic(square, ROOK_RAYS, ROOK_NUMBERS[square], tables.attacks, rook_offsets[square], random);
        tables.bishop[square] = find_magic(square, BISHOP_RAYS, BISHOP_NUMBERS[square], tables.attacks,
                                           bishop_offsets[square], random);
    }
    for (Square square = 0; square < 64; ++square) {
        // Pointers are taken only now, after the last insertion; nothing may be appended to the
        // attacks from here on.
        tables.rook[square].attacks = tables.attacks.data() + rook_offsets[square];
        tables.bishop[square].attacks = tables.attacks.data() + bishop_offsets[square];
    }
    // Moving the vector keeps its storage, so the pointers stay valid; those in a plain copy would
    // still point into the original's.
    return tables;
}

}  // namespace vondrel
