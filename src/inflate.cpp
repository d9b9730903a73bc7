#include "inflate.h"

#include "plattform.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace velk {

namespace {

// A decoded symbol as one word, so the hot loop needs a single table load:
// bits 0-3 the code length (0: the code is longer than the table or has no
// match, decode it bit by bit), bits 4-7 the kind, bits 8-11 the extra bits
// to read, bits 16-31 the byte, base length, base distance or symbol.
using Eintrag = std::uint32_t;

enum Art : std::uint32_t {
    FEHLT = 0,  // no code matched, or the input ended
    LITERAL = 1,
    LAENGE = 2,
    BLOCKENDE = 3,
    UNGUELTIG = 4,  // codes 286/287 and distance codes 30/31 exist but must not occur
    DISTANZ = 5,
    SYMBOL = 6,
};

constexpr Eintrag eintrag(std::uint32_t art, std::uint32_t wert, std::uint32_t extra, std::uint32_t bits) {
    return bits | art << 4 | extra << 8 | wert << 16;
}
constexpr unsigned codeBits(Eintrag e) { return e & 15u; }
constexpr std::uint32_t artVon(Eintrag e) { return (e >> 4) & 15u; }
constexpr unsigned extraBits(Eintrag e) { return (e >> 8) & 15u; }
constexpr std::uint32_t wertVon(Eintrag e) { return e >> 16; }

constexpr std::array<std::uint16_t, 29> LAENGE_BASIS = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                        15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                        67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> LAENGE_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> DISTANZ_BASIS = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> DISTANZ_EXTRA = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, 19> CODELAENGEN_ORDNUNG = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                              11, 4,  12, 3, 13, 2, 14, 1, 15};

enum class TabellenArt { literal, distanz, codelaengen };

Eintrag eintragFuer(TabellenArt art, unsigned symbol, unsigned bits) {
    switch (art) {
        case TabellenArt::literal:
            if (symbol < 256) return eintrag(LITERAL, symbol, 0, bits);
            if (symbol == 256) return eintrag(BLOCKENDE, 0, 0, bits);
            if (symbol <= 285) {
                return eintrag(LAENGE, LAENGE_BASIS[symbol - 257], LAENGE_EXTRA[symbol - 257], bits);
            }
            return eintrag(UNGUELTIG, symbol, 0, bits);
        case TabellenArt::distanz:
            if (symbol < 30) return eintrag(DISTANZ, DISTANZ_BASIS[symbol], DISTANZ_EXTRA[symbol], bits);
            return eintrag(UNGUELTIG, symbol, 0, bits);
        case TabellenArt::codelaengen:
            break;
    }
    return eintrag(SYMBOL, symbol, 0, bits);
}

std::uint64_t lade64(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) {
        w = ((w & 0x00000000000000FFull) << 56) | ((w & 0x000000000000FF00ull) << 40) |
            ((w & 0x0000000000FF0000ull) << 24) | ((w & 0x00000000FF000000ull) << 8) |
            ((w & 0x000000FF00000000ull) >> 8) | ((w & 0x0000FF0000000000ull) >> 24) |
            ((w & 0x00FF000000000000ull) >> 40) | ((w & 0xFF00000000000000ull) >> 56);
    }
    return w;
}

// Bits least significant first. Beyond the counted bits the buffer holds
// either zeros or the true bits of the bytes at p, never anything else: the
// word-wise refill may load a byte's bits before it counts them, and loading
// the same byte again at the same place changes nothing.
struct Bitleser {
    const std::uint8_t* p;
    const std::uint8_t* ende;
    std::uint64_t puffer = 0;
    unsigned anzahl = 0;

    void fuelle() {
        if (ende - p >= 8) {
            puffer |= lade64(p) << anzahl;
            p += (63 - anzahl) >> 3;
            anzahl |= 56;
        } else {
            while (anzahl <= 56 && p < ende) {
                puffer |= std::uint64_t{*p++} << anzahl;
                anzahl += 8;
            }
        }
    }
    // Running out is a failure of the read, never a stream of zero bits.
    bool brauche(unsigned n) {
        if (anzahl >= n) return true;
        fuelle();
        return anzahl >= n;
    }
    std::uint32_t nimm(unsigned n) {
        const auto v = static_cast<std::uint32_t>(puffer & ((std::uint64_t{1} << n) - 1));
        puffer >>= n;
        anzahl -= n;
        return v;
    }
};

// A canonical code as the counts per length and the symbols in code order,
// plus a lookup table on the first few bits. Over-subscribed and incomplete
// codes are kept as they are: the table holds exactly what a bit-by-bit
// decoder would find, and whatever it cannot resolve goes bit by bit.
struct HuffmanTabelle {
    static constexpr unsigned MAX_TABELLENBITS = 10;

    std::array<std::uint16_t, 16> anzahl{};
    std::array<std::uint16_t, 288> symbole{};
    std::array<Eintrag, std::size_t{1} << MAX_TABELLENBITS> schnell{};
    std::uint32_t maske = 0;
    TabellenArt art = TabellenArt::literal;

    void baue(const std::uint8_t* laengen, unsigned n, TabellenArt tabellenArt, unsigned tabellenBits) {
        art = tabellenArt;
        anzahl.fill(0);
        for (unsigned i = 0; i < n; ++i) ++anzahl[laengen[i]];
        anzahl[0] = 0;
        std::array<std::uint16_t, 16> naechster{};
        for (unsigned l = 1; l < 15; ++l) naechster[l + 1] = static_cast<std::uint16_t>(naechster[l] + anzahl[l]);
        for (unsigned i = 0; i < n; ++i) {
            if (laengen[i] != 0) symbole[naechster[laengen[i]]++] = static_cast<std::uint16_t>(i);
        }

        // A table no wider than the longest code: hostile streams of tiny
        // blocks then cost little to set up.
        unsigned laengste = 0;
        for (unsigned l = 1; l <= 15; ++l) {
            if (anzahl[l] != 0) laengste = l;
        }
        const unsigned b = std::clamp(laengste, 1u, tabellenBits);
        const std::uint32_t groesse = std::uint32_t{1} << b;
        maske = groesse - 1;
        std::fill_n(schnell.begin(), groesse, Eintrag{0});

        // Codes of length l run from `erster` on; only those below 2^l can be
        // read at all, and every l-bit value at or past `erster` has no
        // shorter code as its prefix, so the fills never overlap.
        std::uint32_t erster = 0, index = 0;
        for (unsigned l = 1; l <= b; ++l) {
            const std::uint32_t zahl = anzahl[l];
            for (std::uint32_t j = 0; j < zahl; ++j) {
                const std::uint32_t code = erster + j;
                if (code >= (std::uint32_t{1} << l)) break;
                std::uint32_t umgekehrt = 0;
                for (unsigned k = 0; k < l; ++k) umgekehrt |= ((code >> k) & 1u) << (l - 1 - k);
                const Eintrag e = eintragFuer(art, symbole[index + j], l);
                for (std::uint32_t i = umgekehrt; i < groesse; i += std::uint32_t{1} << l) schnell[i] = e;
            }
            index += zahl;
            erster = (erster + zahl) << 1;
        }
    }

    // A code longer than the table, read from a buffer that holds at least
    // 15 bits: the same walk as below without a read per bit. No match in 15
    // bits is a failure, as it is bit by bit.
    Eintrag dekodiereLang(std::uint64_t puffer) const {
        std::int32_t code = 0, erster = 0, index = 0;
        for (unsigned l = 1; l <= 15; ++l) {
            code |= static_cast<std::int32_t>((puffer >> (l - 1)) & 1u);
            const std::int32_t zahl = anzahl[l];
            if (code >= erster && code - erster < zahl) return eintragFuer(art, symbole[index + code - erster], l);
            index += zahl;
            erster = (erster + zahl) << 1;
            code <<= 1;
        }
        return FEHLT;
    }

    // One bit at a time against the range of each length, as the canonical
    // code is defined; the reference for every table entry.
    Eintrag dekodiereBitweise(Bitleser& bits) const {
        std::int32_t code = 0, erster = 0, index = 0;
        for (unsigned l = 1; l <= 15; ++l) {
            if (!bits.brauche(1)) return FEHLT;
            code |= static_cast<std::int32_t>(bits.nimm(1));
            const std::int32_t zahl = anzahl[l];
            if (code >= erster && code - erster < zahl) return eintragFuer(art, symbole[index + code - erster], l);
            index += zahl;
            erster = (erster + zahl) << 1;
            code <<= 1;
        }
        return FEHLT;
    }

    Eintrag dekodiere(Bitleser& bits) const {
        if (bits.anzahl < 15) bits.fuelle();
        const Eintrag e = schnell[bits.puffer & maske];
        const unsigned l = codeBits(e);
        // An entry longer than the bits left means the input ends inside
        // the code; the bitwise path then fails just the same.
        if (l != 0 && l <= bits.anzahl) {
            bits.puffer >>= l;
            bits.anzahl -= l;
            return e;
        }
        return dekodiereBitweise(bits);
    }
};

struct FesteTabellen {
    HuffmanTabelle literal, distanz;
    FesteTabellen() {
        std::array<std::uint8_t, 288> l{};
        std::fill(l.begin(), l.begin() + 144, std::uint8_t{8});
        std::fill(l.begin() + 144, l.begin() + 256, std::uint8_t{9});
        std::fill(l.begin() + 256, l.begin() + 280, std::uint8_t{7});
        std::fill(l.begin() + 280, l.end(), std::uint8_t{8});
        literal.baue(l.data(), 288, TabellenArt::literal, HuffmanTabelle::MAX_TABELLENBITS);
        std::array<std::uint8_t, 30> d{};
        d.fill(5);
        distanz.baue(d.data(), 30, TabellenArt::distanz, 8);
    }
};

const FesteTabellen& festeTabellen() {
    static const FesteTabellen tabellen;
    return tabellen;
}

// Room kept free behind the output for one whole copy of 258 bytes plus the
// overrun of copying in words.
constexpr std::size_t RESERVE = 258 + 16;

enum class Block { weiter, letzter, fehler };

class Entpacker {
public:
    // Decodes into `ziel`, whose capacity is used as it is: a caller that
    // decodes again and again hands in the same buffer.
    // Compressed blocks stop once the output passes `hoechstens`.
    Entpacker(BytesView daten, Bytes& ziel, std::size_t hoechstens)
        : bits_{daten.data(), daten.data() + daten.size()},
          puffer_(ziel),
          hoechstens_(std::min(hoechstens, ENTPACKT_HOECHSTENS)),
          obergrenze_(hoechstens_ + RESERVE) {
        puffer_.clear();
        // Room for a generous ratio is only address space until it is
        // written; the size, the part that is filled, follows the output.
        // Windows commits what is reserved, so there the room stays small.
#if defined(_WIN32)
        constexpr std::size_t verhaeltnis = 4;
#else
        constexpr std::size_t verhaeltnis = 32;
#endif
        try {
            reserviereGross(puffer_, std::min(std::max<std::size_t>(daten.size() * verhaeltnis, 65536), obergrenze_));
        } catch (const std::bad_alloc&) {
            // Then the output grows step by step from a smaller start.
        }
        wachse(std::min(std::max<std::size_t>(daten.size() * 4, 4096), obergrenze_));
    }

    Entpacker(const Entpacker&) = delete;
    Entpacker& operator=(const Entpacker&) = delete;

    Block liesBlock() {
        if (!bits_.brauche(3)) return Block::fehler;
        const bool letzter = bits_.nimm(1) != 0;
        bool ok = false;
        switch (bits_.nimm(2)) {
            case 0:
                ok = liesGespeichert();
                break;
            case 1:
                ok = dekodiereHuffmanDaten(festeTabellen().literal, festeTabellen().distanz);
                break;
            case 2:
                ok = liesDynamischeTabellen() && dekodiereHuffmanDaten(literal_, distanz_);
                break;
            default:
                break;
        }
        if (!ok) return Block::fehler;
        return letzter ? Block::letzter : Block::weiter;
    }

    std::size_t laenge() const { return laenge_; }

    // The buffer cut to what was decoded; it is the result, not a copy of it.
    void abschliessen() { puffer_.resize(laenge_); }

private:
    // The output grows in the caller's buffer, whose size always is the
    // usable room. Growth doubles up to the cap, where a vector's own
    // doubling would reserve up to twice of it; large room asks for huge
    // pages first, so that filling fresh memory costs little.
    void wachse(std::size_t mindestens) {
        const std::size_t bedarf = laenge_ + mindestens;
        if (bedarf <= kapazitaet_) return;
        std::size_t neu = std::max(bedarf, std::min(kapazitaet_ * 2, obergrenze_));
        // Inside the reserved room a quarter more at a time is enough: no
        // bytes move, and less is filled ahead of the output.
        if (bedarf <= puffer_.capacity())
            neu = std::min(puffer_.capacity(), std::max(bedarf, kapazitaet_ + std::max(kapazitaet_ / 4, std::size_t{1} << 20)));
        if (puffer_.capacity() < neu) {
            Bytes groesser;
            reserviereGross(groesser, neu);
            groesser.assign(puffer_.begin(), puffer_.begin() + static_cast<std::ptrdiff_t>(laenge_));
            puffer_.swap(groesser);
        }
        puffer_.resize(neu);
        ausgabe_ = puffer_.data();
        kapazitaet_ = neu;
    }

    bool liesGespeichert() {
        bits_.nimm(bits_.anzahl % 8);
        if (!bits_.brauche(32)) return false;
        const std::uint32_t len = bits_.nimm(16);
        const std::uint32_t nlen = bits_.nimm(16);
        if ((len ^ 0xFFFFu) != nlen) return false;
        // The counted bits are the last whole bytes before p: hand them back
        // and copy straight from the input.
        bits_.p -= bits_.anzahl / 8;
        bits_.puffer = 0;
        bits_.anzahl = 0;
        if (static_cast<std::size_t>(bits_.ende - bits_.p) < len) return false;
        wachse(len);
        if (len != 0) std::memcpy(ausgabe_ + laenge_, bits_.p, len);
        bits_.p += len;
        laenge_ += len;
        return true;
    }

    bool liesDynamischeTabellen() {
        if (!bits_.brauche(14)) return false;
        const unsigned hlit = bits_.nimm(5) + 257;
        const unsigned hdist = bits_.nimm(5) + 1;
        const unsigned hclen = bits_.nimm(4) + 4;
        std::array<std::uint8_t, 19> cl{};
        for (unsigned i = 0; i < hclen; ++i) {
            if (!bits_.brauche(3)) return false;
            cl[CODELAENGEN_ORDNUNG[i]] = static_cast<std::uint8_t>(bits_.nimm(3));
        }
        codelaengen_.baue(cl.data(), 19, TabellenArt::codelaengen, 7);

        std::array<std::uint8_t, 288 + 32> laengen{};
        const unsigned n = hlit + hdist;
        unsigned i = 0;
        while (i < n) {
            const Eintrag e = codelaengen_.dekodiere(bits_);
            if (artVon(e) != SYMBOL) return false;
            const std::uint32_t symbol = wertVon(e);
            if (symbol < 16) {
                laengen[i++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t wert = 0;
            unsigned wiederholungen = 0;
            if (symbol == 16) {
                if (i == 0 || !bits_.brauche(2)) return false;
                wert = laengen[i - 1];
                wiederholungen = 3 + bits_.nimm(2);
            } else if (symbol == 17) {
                if (!bits_.brauche(3)) return false;
                wiederholungen = 3 + bits_.nimm(3);
            } else {
                if (!bits_.brauche(7)) return false;
                wiederholungen = 11 + bits_.nimm(7);
            }
            if (wiederholungen > n - i) return false;
            std::fill_n(laengen.begin() + i, wiederholungen, wert);
            i += wiederholungen;
        }
        literal_.baue(laengen.data(), hlit, TabellenArt::literal, HuffmanTabelle::MAX_TABELLENBITS);
        distanz_.baue(laengen.data() + hlit, hdist, TabellenArt::distanz, 8);
        return true;
    }

    static void kopiere(std::uint8_t* ziel, std::size_t distanz, std::size_t laenge) {
        const std::uint8_t* quelle = ziel - distanz;
        if (distanz >= 16) {
            // Each word is read only after it was written, so overlapping
            // copies repeat their pattern as the format demands.
            std::uint8_t* const ende = ziel + laenge;
            do {
                std::memcpy(ziel, quelle, 16);
                ziel += 16;
                quelle += 16;
            } while (ziel < ende);
        } else if (distanz == 1) {
            std::memset(ziel, *quelle, laenge);
        } else if (distanz >= 8) {
            std::uint8_t* const ende = ziel + laenge;
            do {
                std::memcpy(ziel, quelle, 8);
                ziel += 8;
                quelle += 8;
            } while (ziel < ende);
        } else {
            for (std::size_t i = 0; i < laenge; ++i) ziel[i] = quelle[i];
        }
    }

    enum class Schritt { weiter, blockende, fehler };

    // One symbol with every check: near the end of the input, for codes
    // longer than the lookup table, and for whatever the fast loop leaves.
    Schritt symbol(const HuffmanTabelle& literalTabelle, const HuffmanTabelle& distanzTabelle) {
        const Eintrag e = literalTabelle.dekodiere(bits_);
        const std::uint32_t art = artVon(e);
        if (art == LITERAL) {
            ausgabe_[laenge_++] = static_cast<std::uint8_t>(wertVon(e));
            return laenge_ > hoechstens_ ? Schritt::fehler : Schritt::weiter;
        }
        if (art == BLOCKENDE) return Schritt::blockende;
        if (art != LAENGE) return Schritt::fehler;
        unsigned x = extraBits(e);
        if (!bits_.brauche(x)) return Schritt::fehler;
        const std::size_t len = wertVon(e) + bits_.nimm(x);
        const Eintrag d = distanzTabelle.dekodiere(bits_);
        if (artVon(d) != DISTANZ) return Schritt::fehler;
        x = extraBits(d);
        if (!bits_.brauche(x)) return Schritt::fehler;
        const std::size_t distanz = wertVon(d) + bits_.nimm(x);
        if (distanz > laenge_) return Schritt::fehler;
        kopiere(ausgabe_ + laenge_, distanz, len);
        laenge_ += len;
        return laenge_ > hoechstens_ ? Schritt::fehler : Schritt::weiter;
    }

    // The hot loop keeps the bit buffer in locals: every output byte is
    // written through a byte pointer, which may alias anything, so members
    // would be reloaded after each write. While at least 8 input bytes remain
    // one refill gives 56 bits, more than the 48 that one length/distance
    // pair can take, so no read inside needs a check, and a code that finds
    // no match in its 15 bits has really failed.
    Schritt schnelleSymbole(const HuffmanTabelle& literalTabelle, const HuffmanTabelle& distanzTabelle) {
        std::uint8_t* const aus = ausgabe_;
        const std::size_t frei = kapazitaet_ - RESERVE;
        const Eintrag* const lt = literalTabelle.schnell.data();
        const std::uint32_t lmaske = literalTabelle.maske;
        const Eintrag* const dt = distanzTabelle.schnell.data();
        const std::uint32_t dmaske = distanzTabelle.maske;
        const std::uint8_t* p = bits_.p;
        const std::uint8_t* const ende = bits_.ende;
        std::uint64_t puffer = bits_.puffer;
        unsigned anzahl = bits_.anzahl;
        std::size_t pos = laenge_;
        const std::size_t hoechstens = hoechstens_;
        Schritt ergebnis = Schritt::weiter;

        while (pos <= frei && ende - p >= 8) {
            puffer |= lade64(p) << anzahl;
            p += (63 - anzahl) >> 3;
            anzahl |= 56;
            Eintrag e = lt[puffer & lmaske];
            unsigned l = codeBits(e);
            if (l == 0) {
                e = literalTabelle.dekodiereLang(puffer);
                l = codeBits(e);
                if (l == 0) {
                    ergebnis = Schritt::fehler;
                    break;
                }
            }
            puffer >>= l;
            anzahl -= l;
            std::uint32_t art = artVon(e);
            if (art == LITERAL) {
                aus[pos++] = static_cast<std::uint8_t>(wertVon(e));
                if (pos > hoechstens) {
                    ergebnis = Schritt::fehler;
                    break;
                }
                // Literals come in runs; a second one needs no refill.
                e = lt[puffer & lmaske];
                l = codeBits(e);
                if (l == 0 || artVon(e) != LITERAL) continue;
                puffer >>= l;
                anzahl -= l;
                aus[pos++] = static_cast<std::uint8_t>(wertVon(e));
                if (pos > hoechstens) {
                    ergebnis = Schritt::fehler;
                    break;
                }
                continue;
            }
            if (art != LAENGE) {
                ergebnis = art == BLOCKENDE ? Schritt::blockende : Schritt::fehler;
                break;
            }
            unsigned x = extraBits(e);
            const std::size_t len = wertVon(e) + static_cast<std::size_t>(puffer & ((std::uint64_t{1} << x) - 1));
            puffer >>= x;
            anzahl -= x;
            Eintrag d = dt[puffer & dmaske];
            l = codeBits(d);
            if (l == 0) {
                d = distanzTabelle.dekodiereLang(puffer);
                l = codeBits(d);
            }
            puffer >>= l;
            anzahl -= l;
            if (artVon(d) != DISTANZ) {
                ergebnis = Schritt::fehler;
                break;
            }
            x = extraBits(d);
            const std::size_t distanz = wertVon(d) + static_cast<std::size_t>(puffer & ((std::uint64_t{1} << x) - 1));
            puffer >>= x;
            anzahl -= x;
            if (distanz > pos) {
                ergebnis = Schritt::fehler;
                break;
            }
            kopiere(aus + pos, distanz, len);
            pos += len;
            if (pos > hoechstens) {
                ergebnis = Schritt::fehler;
                break;
            }
        }
        bits_.p = p;
        bits_.puffer = puffer;
        bits_.anzahl = anzahl;
        laenge_ = pos;
        return ergebnis;
    }

    bool dekodiereHuffmanDaten(const HuffmanTabelle& literalTabelle, const HuffmanTabelle& distanzTabelle) {
        for (;;) {
            wachse(RESERVE);
            Schritt s = schnelleSymbole(literalTabelle, distanzTabelle);
            if (s == Schritt::weiter && laenge_ + RESERVE <= kapazitaet_) s = symbol(literalTabelle, distanzTabelle);
            if (s != Schritt::weiter) return s == Schritt::blockende;
        }
    }

    Bitleser bits_;
    Bytes& puffer_;
    std::uint8_t* ausgabe_ = nullptr;
    std::size_t kapazitaet_ = 0;
    std::size_t laenge_ = 0;
    std::size_t hoechstens_;
    std::size_t obergrenze_;
    HuffmanTabelle literal_, distanz_, codelaengen_;
};

// Raw DEFLATE from the first byte of `daten`. With `teilweise` a failure
// still yields what was decoded before it, when that is anything at all.
bool dekodiereIn(BytesView daten, bool teilweise, Bytes& ziel, std::size_t hoechstens = ENTPACKT_HOECHSTENS) {
    try {
        auto entpacker = std::make_unique<Entpacker>(daten, ziel, hoechstens);
        Block b;
        do {
            b = entpacker->liesBlock();
        } while (b == Block::weiter);
        if (b == Block::letzter || (teilweise && entpacker->laenge() > 0)) {
            entpacker->abschliessen();
            return true;
        }
    } catch (const std::bad_alloc&) {
        // Memory ran out for a stream that promised more than this process
        // can hold: the input is refused, the host lives on.
    }
    ziel.clear();
    return false;
}

std::optional<Bytes> dekodiere(BytesView daten, bool teilweise, std::size_t hoechstens = ENTPACKT_HOECHSTENS) {
    Bytes aus;
    if (!dekodiereIn(daten, teilweise, aus, hoechstens)) return std::nullopt;
    return aus;
}

bool istZlibKopf(BytesView d) {
    return d.size() >= 2 && (d[0] & 0x0F) == 8 && ((d[0] << 8) | d[1]) % 31 == 0;
}

// Where the DEFLATE data of a gzip member begin, or none for a broken header.
std::optional<std::size_t> gzipDatenAnfang(BytesView d) {
    if (d.size() <= 17 || d[2] != 8) return std::nullopt;
    const std::uint8_t flags = d[3];
    std::size_t pos = 10;
    if (flags & 0x04) pos = 12 + (static_cast<std::size_t>(d[10]) | static_cast<std::size_t>(d[11]) << 8);
    for (const std::uint8_t textFlag : {std::uint8_t{0x08}, std::uint8_t{0x10}}) {
        if (!(flags & textFlag)) continue;
        while (pos < d.size() && d[pos] != 0) ++pos;
        if (pos >= d.size()) return std::nullopt;
        ++pos;
    }
    if (flags & 0x02) pos += 2;
    if (pos > d.size()) return std::nullopt;
    return pos;
}

}  // namespace

bool entpackeIn(BytesView daten, Bytes& ziel) {
    if (daten.size() >= 2 && daten[0] == 0x1F && daten[1] == 0x8B) {
        const auto anfang = gzipDatenAnfang(daten);
        if (anfang) return dekodiereIn(daten.subspan(*anfang), false, ziel);
    } else if (istZlibKopf(daten) && (daten[1] & 0x20) == 0) {
        return dekodiereIn(daten.subspan(2), false, ziel);
    }
    ziel.clear();
    return false;
}

std::optional<Bytes> entpacke(BytesView daten) {
    Bytes aus;
    if (!entpackeIn(daten, aus)) return std::nullopt;
    return aus;
}

std::optional<Bytes> entpackeZlib(BytesView daten) {
    if (!istZlibKopf(daten) || (daten[1] & 0x20) != 0) return std::nullopt;
    return dekodiere(daten.subspan(2), false);
}

std::optional<Bytes> entpackeFlate(BytesView daten, std::size_t hoechstens) {
    if (daten.size() < 2) return std::nullopt;
    return dekodiere(istZlibKopf(daten) ? daten.subspan(2) : daten, true, hoechstens);
}

}  // namespace velk
