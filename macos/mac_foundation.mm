// The macOS services of the plug-in over Foundation: volume names, home
// folders, user defaults, preferred languages, the system log, the temporary
// folder, the bundle's resources, the number formatter with the user's
// locale and the system's sRGB profile (CoreGraphics). Files are read and
// listed with the POSIX calls of the shared layer.
// Manual retain/release: this file builds without ARC (clang -fno-objc-arc).
//
// Built against GNUstep Base, three services have stand-ins, named as such:
// the volume name of "/" (GNUstep answers no URL resource values), strict
// number parsing (GNUstep's formatter accepts trailing text), done with ICU,
// and the sRGB profile (there is no CoreGraphics), read from a named file.
#import <Foundation/Foundation.h>
#if defined(__has_feature)
#if __has_feature(objc_arc)
#error "mac_foundation.mm releases by hand: build it without ARC (-fno-objc-arc)"
#endif
#endif
#if !defined(GNUSTEP)
#import <CoreGraphics/CoreGraphics.h>
#endif

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <type_traits>

#include "mac_plattform.h"

#if defined(GNUSTEP)
#include <unicode/unum.h>
#include <unicode/ustring.h>
#endif

@interface VelkBundleAnker : NSObject
@end
@implementation VelkBundleAnker
@end

namespace velk::mac {

namespace {

// Foundation hands out autoreleased objects; each service call drains its own.
class Pool {
public:
    Pool() : pool_([[NSAutoreleasePool alloc] init]) {}
    ~Pool() { [pool_ release]; }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

private:
    NSAutoreleasePool* pool_;
};

NSString* alsNSString(const std::string& s) {
    return [[[NSString alloc] initWithBytes:s.data() length:s.size() encoding:NSUTF8StringEncoding] autorelease];
}

std::optional<std::string> alsText(id wert) {
    if (![wert isKindOfClass:[NSString class]]) return std::nullopt;
    const char* utf8 = [(NSString*)wert UTF8String];
    if (!utf8) return std::nullopt;
    return std::string(utf8);
}

class FoundationZahlformat final : public Zahlformat {
public:
    FoundationZahlformat(const std::string& locale, int minNachkomma, int maxNachkomma) {
        Pool pool;
        formatierer_ = [[NSNumberFormatter alloc] init];
        [formatierer_ setFormatterBehavior:NSNumberFormatterBehavior10_4];
        [formatierer_ setNumberStyle:NSNumberFormatterDecimalStyle];
        NSLocale* l = [[[NSLocale alloc] initWithLocaleIdentifier:alsNSString(locale)] autorelease];
        [formatierer_ setLocale:l];
        [formatierer_ setUsesGroupingSeparator:YES];
        [formatierer_ setMinimumFractionDigits:static_cast<NSUInteger>(minNachkomma)];
        [formatierer_ setMaximumFractionDigits:static_cast<NSUInteger>(maxNachkomma)];
#if defined(GNUSTEP)
        UErrorCode status = U_ZERO_ERROR;
        icu_ = unum_open(UNUM_DECIMAL, nullptr, 0, locale.c_str(), nullptr, &status);
        if (U_FAILURE(status)) {
            if (icu_) unum_close(icu_);
            icu_ = nullptr;
        } else {
            unum_setAttribute(icu_, UNUM_GROUPING_USED, 1);
            unum_setAttribute(icu_, UNUM_MIN_FRACTION_DIGITS, minNachkomma);
            unum_setAttribute(icu_, UNUM_MAX_FRACTION_DIGITS, maxNachkomma);
        }
#endif
    }
    ~FoundationZahlformat() override {
        [formatierer_ release];
#if defined(GNUSTEP)
        if (icu_) unum_close(icu_);
#endif
    }

    std::optional<std::string> formatiere(double zahl) override {
        Pool pool;
        return alsText([formatierer_ stringFromNumber:[NSNumber numberWithDouble:zahl]]);
    }

    std::optional<double> lies(std::string_view text) override {
#if defined(GNUSTEP)
        // Stand-in for the formatter's own strict parsing: ICU, and the whole text must be consumed.
        if (!icu_) return std::nullopt;
        std::u16string u;
        UErrorCode status = U_ZERO_ERROR;
        int32_t laenge = 0;
        u_strFromUTF8(nullptr, 0, &laenge, text.data(), static_cast<int32_t>(text.size()), &status);
        if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
        status = U_ZERO_ERROR;
        u.resize(static_cast<std::size_t>(laenge));
        u_strFromUTF8(reinterpret_cast<UChar*>(u.data()), laenge, nullptr, text.data(),
                      static_cast<int32_t>(text.size()), &status);
        if (U_FAILURE(status)) return std::nullopt;
        int32_t pos = 0;
        const double wert = unum_parseDouble(icu_, reinterpret_cast<const UChar*>(u.data()), laenge, &pos, &status);
        if (U_FAILURE(status) || pos != laenge) return std::nullopt;
        return wert;
#else
        Pool pool;
        NSString* s = alsNSString(std::string(text));
        if (!s) return std::nullopt;
        id wert = nil;
        NSRange bereich = NSMakeRange(0, [s length]);
        NSError* fehler = nil;
        if (![formatierer_ getObjectValue:&wert forString:s range:&bereich error:&fehler]) return std::nullopt;
        if (bereich.location != 0 || bereich.length != [s length]) return std::nullopt;
        if (![wert isKindOfClass:[NSNumber class]]) return std::nullopt;
        return [(NSNumber*)wert doubleValue];
#endif
    }

private:
    NSNumberFormatter* formatierer_ = nil;
#if defined(GNUSTEP)
    UNumberFormat* icu_ = nullptr;
#endif
};

// The whole profile as its header counts it, with the ICC signature and the
// colour space RGB: only such a profile fits the output intent's /N 3, and a
// hybrid with anything else would not be PDF/A.
bool istRgbProfil(BytesView p) {
    if (p.size() < 128) return false;
    const std::uint64_t laenge = std::uint64_t{p[0]} << 24 | std::uint64_t{p[1]} << 16 | std::uint64_t{p[2]} << 8 | p[3];
    const auto signatur = [&](std::size_t i) { return std::string_view(reinterpret_cast<const char*>(p.data() + i), 4); };
    return laenge == p.size() && signatur(16) == "RGB " && signatur(36) == "acsp";
}

#if !defined(GNUSTEP)
// What CoreGraphics hands out under the create and copy rule is released
// here, on every way out.
struct FarbraumFreigabe {
    void operator()(CGColorSpaceRef raum) const { CGColorSpaceRelease(raum); }
};
struct DatenFreigabe {
    void operator()(CFDataRef daten) const { CFRelease(daten); }
};
#endif

}  // namespace

class FoundationPlattform final : public MacPlattform {
public:
    // With a domain name the user defaults are kept in that domain, so
    // tests do not touch the host application's own settings.
    explicit FoundationPlattform(std::optional<std::string> vorgabenDomaene = std::nullopt)
        : domaene_(std::move(vorgabenDomaene)) {}

    std::optional<DateiInfo> dateiInfo(const std::string& pfad) override { return posix().dateiInfo(pfad); }
    bool liesDatei(const std::string& pfad, Bytes& inhalt, SystemFehler& fehler) override {
        return posix().liesDatei(pfad, inhalt, fehler);
    }
    bool schreibeDatei(const std::string& pfad, BytesView daten, SystemFehler& fehler) override {
        return posix().schreibeDatei(pfad, daten, fehler);
    }
    bool verschiebe(const std::string& von, const std::string& nach, SystemFehler& fehler) override {
        return posix().verschiebe(von, nach, fehler);
    }
    bool loesche(const std::string& pfad) override { return posix().loesche(pfad); }
    bool listeOrdner(const std::string& pfad, std::vector<std::string>& namen) override {
        return posix().listeOrdner(pfad, namen);
    }
    std::uint32_t prozessId() override { return posix().prozessId(); }
    Uhrzeit jetzt() override { return posix().jetzt(); }
    bool zufall(std::span<std::uint8_t> ziel) override { return posix().zufall(ziel); }

    int statusFehler(const std::string& pfad) override {
        struct stat st {};
        return ::stat(pfad.c_str(), &st) == 0 ? 0 : errno;
    }

    std::optional<std::string> startvolumeName() override {
        Pool pool;
        NSURL* wurzel = [NSURL fileURLWithPath:@"/"];
        id name = nil;
        if ([wurzel getResourceValue:&name forKey:NSURLVolumeNameKey error:nullptr])
            if (auto text = alsText(name)) return text;
#if defined(GNUSTEP)
        // Stand-in: GNUstep knows no volume names; a test run names the startup volume.
        if (const char* ersatz = std::getenv("VELK_ERSATZ_STARTVOLUME")) return std::string(ersatz);
#endif
        return std::nullopt;
    }

    std::optional<std::string> heimordner(const std::optional<std::string>& benutzer) override {
        Pool pool;
        NSString* heim = benutzer ? NSHomeDirectoryForUser(alsNSString(*benutzer)) : NSHomeDirectory();
        return alsText(heim);
    }

    std::optional<std::string> vorgabe(const std::string& schluessel) override {
        Pool pool;
        NSString* k = alsNSString(schluessel);
        if (!k) return std::nullopt;
        if (domaene_) {
            NSDictionary* d = [[NSUserDefaults standardUserDefaults] persistentDomainForName:alsNSString(*domaene_)];
            return alsText([d objectForKey:k]);
        }
        return alsText([[NSUserDefaults standardUserDefaults] objectForKey:k]);
    }

    void setzeVorgabe(const std::string& schluessel, const std::string& wert) override {
        Pool pool;
        NSString* k = alsNSString(schluessel);
        NSString* w = alsNSString(wert);
        if (!k || !w) return;
        NSUserDefaults* vorgaben = [NSUserDefaults standardUserDefaults];
        if (domaene_) {
            NSString* name = alsNSString(*domaene_);
            NSMutableDictionary* d = [NSMutableDictionary dictionary];
            if (NSDictionary* alt = [vorgaben persistentDomainForName:name]) [d addEntriesFromDictionary:alt];
            [d setObject:w forKey:k];
            [vorgaben setPersistentDomain:d forName:name];
        } else {
            [vorgaben setObject:w forKey:k];
        }
    }

    std::vector<std::string> bevorzugteSprachen() override {
        Pool pool;
        std::vector<std::string> sprachen;
        NSArray* liste = [NSLocale preferredLanguages];
        for (NSUInteger i = 0; i < [liste count]; ++i)
            if (auto t = alsText([liste objectAtIndex:i])) sprachen.push_back(*t);
        return sprachen;
    }

    void protokolliere(const std::string& zeile) override {
        Pool pool;
        if (NSString* s = alsNSString(zeile)) NSLog(@"%@", s);
    }

    std::string temporaererOrdner() override {
        Pool pool;
        return alsText(NSTemporaryDirectory()).value_or("/tmp/");
    }

    std::optional<std::string> bundleRessource(const std::string& name) override {
        Pool pool;
        NSBundle* bundle = [NSBundle bundleForClass:[VelkBundleAnker class]];
        NSString* n = alsNSString(name);
        if (!bundle || !n) return std::nullopt;
        return alsText([bundle pathForResource:[n stringByDeletingPathExtension] ofType:[n pathExtension]]);
    }

    std::string aktuelleLocale() override {
        Pool pool;
        return alsText([[NSLocale autoupdatingCurrentLocale] localeIdentifier]).value_or("en_US_POSIX");
    }

    std::unique_ptr<Zahlformat> zahlformat(const std::string& locale, int minNachkomma, int maxNachkomma) override {
        return std::make_unique<FoundationZahlformat>(locale, minNachkomma, maxNachkomma);
    }

    std::optional<Bytes> srgbProfil() override {
        Pool pool;
        Bytes profil;
#if defined(GNUSTEP)
        // Stand-in: GNUstep has no colour management; a test run names the profile file.
        const char* ersatz = std::getenv("VELK_ERSATZ_SRGB");
        SystemFehler fehler;
        if (!ersatz || !*ersatz || !posix().liesDatei(ersatz, profil, fehler)) return std::nullopt;
#else
        const std::unique_ptr<std::remove_pointer_t<CGColorSpaceRef>, FarbraumFreigabe> raum(
            CGColorSpaceCreateWithName(kCGColorSpaceSRGB));
        if (!raum) return std::nullopt;
        const std::unique_ptr<std::remove_pointer_t<CFDataRef>, DatenFreigabe> daten(CGColorSpaceCopyICCData(raum.get()));
        if (!daten) return std::nullopt;
        const CFIndex laenge = CFDataGetLength(daten.get());
        const UInt8* anfang = CFDataGetBytePtr(daten.get());
        if (anfang && laenge > 0) profil.assign(anfang, anfang + laenge);
#endif
        if (!istRgbProfil(profil)) return std::nullopt;
        return profil;
    }

private:
    static Plattform& posix() { return posixPlattform(); }
    std::optional<std::string> domaene_;
};

MacPlattform& macSystemPlattform() {
    static FoundationPlattform p;
    return p;
}

// The macOS library's platform is this one; its file access is POSIX.
}  // namespace velk::mac

namespace velk {
Plattform& systemPlattform() { return mac::macSystemPlattform(); }

namespace mac {
std::unique_ptr<MacPlattform> foundationPlattformMitDomaene(const std::string& domaene) {
    return std::make_unique<FoundationPlattform>(domaene);
}
}  // namespace mac
}  // namespace velk
