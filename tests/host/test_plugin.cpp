// The plug-in library loaded like the host loads it, driven through the
// stand-in host: registration, get-string, dispatch, host failures, threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "laden.h"
#include "stellvertreter.h"
#include "stellvertreter_hilfe.h"

namespace {

// The result text of a call that failed inside the plug-in; the message function returns the same
// text without the seven-character "FEHLER:" prefix.
const char* const INTERN = "FEHLER:Interner Fehler im Plugin";

// The library is loaded once for the whole suite and shared through the static pointer. Each test
// resets the host's records and initialises the plug-in again, and on teardown checks that host
// objects balance and that none were misused.
class Plugin : public ::testing::Test {
protected:
    // ASSERT_TRUE here converts the loaded plug-in to bool and shows its error text when loading
    // failed.
    static void SetUpTestSuite() {
        plugin_ = new GeladenesPlugin(ladePlugin(pluginNebenan()));
        ASSERT_TRUE(*plugin_) << plugin_->fehler;
    }
    static void TearDownTestSuite() {
        // Unloading still needs the object, so it comes before the delete.
        entladePlugin(*plugin_);
        delete plugin_;
    }
    void SetUp() override {
        // The reset comes first so the registration count and the live-object count start from
        // this test's own initialisation.
        sh_zuruecksetzen();
        // Initialisation must answer 74 and register all 13 functions of the table.
        ASSERT_EQ(sendeMeldung(*plugin_, FM_MELDUNG_INITIALISIEREN), 74u);
        ASSERT_EQ(sh_registrierungen(), 13);
        // The callback the host received at registration; the registration test expects every row
        // to carry this same pointer, so calls are told apart only by their function id.
        rueckruf_ = sh_rueckruf(1);
        ASSERT_NE(rueckruf_, nullptr);
        // TearDown compares against this count, so objects created during initialisation are not
        // counted as leaks.
        lebend_ = sh_lebendeObjekte();
    }
    void TearDown() override {
        EXPECT_EQ(sh_lebendeObjekte(), lebend_) << "host objects leaked";
        EXPECT_EQ(sh_verstoesse(), 0u) << "host-owned or dead objects used or deleted";
    }

    int16_t rufe(int16_t id, TestAufruf& a) {
        // Calls the registered callback directly with a function id, the host environment, the
        // call's parameters and its result object, bypassing the message entry point.
        return rueckruf_(id, sh_umgebung(), a.parameter(), a.ergebnisObjekt());
    }
    std::string meldung() {
        TestAufruf a;
        // Function 5 (velk_Meldung) returns the last message the plug-in stored; it must answer 0.
        EXPECT_EQ(rufe(5, a), 0);
        return a.ergebnis();
    }
    // Answers into a UTF-16 buffer of the given size (units), guarded on both sides.
    std::u16string textHolen(uint8_t id, uint32_t groesse, bool mitPuffer = true) {
        // One guard unit of 0xAAAA sits on each side of the space offered. For example, groesse 5
        // gives a vector of 7, and the plug-in may write only units 1 to 5.
        std::vector<uint16_t> puffer(groesse + 2, 0xAAAA);
        // Without a buffer the address 0 is sent, so the plug-in must write nothing.
        const uintptr_t vorher = mitPuffer ? reinterpret_cast<uintptr_t>(puffer.data() + 1) : 0;
        const uintptr_t nachher = sendeMeldung(*plugin_, FM_MELDUNG_TEXT_HOLEN, id, groesse, vorher);
        // The answer word of the call record must come back as the address that was passed in, 0
        // included.
        EXPECT_EQ(nachher, vorher) << "the call record's result word must stay the buffer";
        EXPECT_EQ(puffer.front(), 0xAAAA);
        EXPECT_EQ(puffer.back(), 0xAAAA);
        std::u16string s;
        // Only the inner units are returned, so any unit the plug-in left alone still reads
        // 0xAAAA.
        for (size_t i = 1; i < puffer.size() - 1; ++i) s.push_back(static_cast<char16_t>(puffer[i]));
        return s;
    }

    // Set once by SetUpTestSuite and shared by every test of the fixture.
    static GeladenesPlugin* plugin_;
    FMFunktion rueckruf_ = nullptr;
    int64_t lebend_ = 0;
};

GeladenesPlugin* Plugin::plugin_ = nullptr;

// Rows are listed in registration order, which is not id order: 11 comes after 6, 10 follows 8,
// and 9 is never registered.
TEST_F(Plugin, RegistriertDieTabelleInIhrerOrdnung) {
    struct Soll {
        int16_t id;
        const char* name;
        int16_t min, max;
    };
    const Soll soll[] = {{1, "velk_Version", 0, 0},          {2, "velk_ZUGFeRD_Datei", 2, 3},
                         {3, "velk_ZUGFeRD_Container", 2, 2}, {4, "velk_ZUGFeRD_XML", 1, 1},
                         {5, "velk_Meldung", 0, 0},          {6, "velk_ERechnung_Lesen", 1, 1},
                         {11, "velk_ERechnung_XML", 1, 1},   {7, "velk_IBAN", 1, 1},
                         {8, "velk_UStId", 1, 1},            {10, "velk_XRechnung", 1, 2},
                         {12, "velk_JSONSetElement", 4, -1}, {13, "velk_JSONGetElement", 2, 2},
                         {14, "velk_JSONFormatElements", 1, 1}};
    for (int32_t i = 0; i < 13; ++i) {
        ShRegistrierung r{};
        // sh_registrierung takes the registration index, not the function id.
        ASSERT_TRUE(sh_registrierung(i, &r));
        // The plug-in id is compared as four characters with no terminating NUL.
        EXPECT_EQ(std::string(r.pluginId, 4), "KWBX");
        EXPECT_EQ(r.id, soll[i].id);
        EXPECT_STREQ(r.name, soll[i].name);
        EXPECT_EQ(r.minParameter, soll[i].min);
        EXPECT_EQ(r.maxParameter, soll[i].max);
#if defined(__APPLE__)
        EXPECT_EQ(r.flags, 0xff0bu);
#else
        EXPECT_EQ(r.flags, 0xff0du);
#endif
        // The name is the prototype's text before its first blank.
        EXPECT_EQ(std::string(r.prototyp).substr(0, std::string(r.prototyp).find(' ')), r.name);
        // Every function shares one callback, and dispatch happens on the id passed to it.
        EXPECT_EQ(r.rueckruf, rueckruf_);
    }
    ShRegistrierung r{};
    // Index 10 holds id 12 (velk_JSONSetElement), and index 7 holds id 7 (velk_IBAN).
    sh_registrierung(10, &r);
    EXPECT_STREQ(r.prototyp,
                 "velk_JSONSetElement ( json ; schlüssel ; wert ; typ { ; schlüssel2 ; wert2 ; typ2 … } )");
    sh_registrierung(7, &r);
    EXPECT_STREQ(r.beschreibung,
                 "Prüft Aufbau und Prüfziffer einer IBAN. Ergebnis 1 = in Ordnung (auch leer), sonst der Grund, z. "
                 "B. IBAN: Prüfziffer falsch (Tippfehler?).");
}

TEST_F(Plugin, EineFehlendeBeschreibungBeendetDasRegistrieren) {
    // A second reset clears what SetUp registered, so only the failing run below is counted.
    sh_zuruecksetzen();
    // Rows one and two make three texts each; the ninth text is row three's description.
    sh_fehlerPlanen("FM_Text_Constructor1", 9, SH_KEIN_OBJEKT);
    // Even with registration cut short, initialisation still answers 74.
    EXPECT_EQ(sendeMeldung(*plugin_, FM_MELDUNG_INITIALISIEREN), 74u);
    EXPECT_TRUE(sh_fehlerAusgeloest());
    // Rows one and two were registered before the failing text, and nothing after it was.
    ASSERT_EQ(sh_registrierungen(), 2);
    ShRegistrierung r{};
    sh_registrierung(0, &r);
    EXPECT_EQ(r.id, 1);
    sh_registrierung(1, &r);
    EXPECT_EQ(r.id, 2);
}

TEST_F(Plugin, EineAbgelehnteRegistrierungWirdUebersprungen) {
    sh_zuruecksetzen();
    // The fourth registration call throws. Only that row is lost and the rest still register, so
    // 12 remain.
    sh_fehlerPlanen("FM_ExprEnv_RegisterExternalFunctionEx", 4, SH_AUSNAHME);
    EXPECT_EQ(sendeMeldung(*plugin_, FM_MELDUNG_INITIALISIEREN), 74u);
    ASSERT_EQ(sh_registrierungen(), 12);
    ShRegistrierung r{};
    sh_registrierung(3, &r);
    EXPECT_EQ(r.id, 5);  // id 4 was refused, the loop went on
}

TEST_F(Plugin, OhneKennungWirdNichtsRegistriert) {
    sh_zuruecksetzen();
    // When the host cannot build the plug-in id, no row is registered at all, yet initialisation
    // still answers 74.
    sh_fehlerPlanen("FM_QuadChar_Constructor2", 1, SH_AUSNAHME);
    EXPECT_EQ(sendeMeldung(*plugin_, FM_MELDUNG_INITIALISIEREN), 74u);
    EXPECT_EQ(sh_registrierungen(), 0);
}

TEST_F(Plugin, BeendenMeldetAlleAbAuchWennEinerScheitert) {
    const std::vector<int16_t> soll = {1, 2, 3, 4, 5, 6, 11, 7, 8, 10, 12, 13, 14};
    // The value 0 means no failure. Otherwise it is the ordinal of the unregistration call that
    // throws.
    for (uint32_t scheitert : {0u, 1u, 5u, 13u}) {
        sh_zuruecksetzen();
        // A fresh reset for each round, so the recorded unregistrations and the call counter start
        // empty.
        if (scheitert) sh_fehlerPlanen("FM_ExprEnv_UnRegisterExternalFunction", scheitert, SH_AUSNAHME);
        sendeMeldung(*plugin_, FM_MELDUNG_BEENDEN);
        std::vector<int16_t> ist;
        for (int32_t i = 0; i < sh_abmeldungen(); ++i) ist.push_back(sh_abmeldung(i));
        std::vector<int16_t> erwartet = soll;
        // The failing call's id is missing from the record, and every later id still appears. For
        // example, scheitert 5 removes index 4, which is id 5.
        if (scheitert) erwartet.erase(erwartet.begin() + (scheitert - 1));
        EXPECT_EQ(ist, erwartet) << "failing call " << scheitert;
    }
    // Registers the functions again after the shutdown message.
    sendeMeldung(*plugin_, FM_MELDUNG_INITIALISIEREN);
}

TEST_F(Plugin, TextHolen) {
    // String id 128 answers "velk" and a NUL.
    EXPECT_EQ(textHolen(128, 100).substr(0, 5), std::u16string(u"velk\0", 5));
    EXPECT_EQ(textHolen(131, 100).substr(0, 12), std::u16string(u"KWBX1nnYnnn\0", 12));
    // Cut to the buffer, less one unit for the NUL.
    EXPECT_EQ(textHolen(131, 5), std::u16string(u"KWBX\0", 5));
    // With one unit only the NUL fits.
    EXPECT_EQ(textHolen(131, 1), std::u16string(u"\0", 1));
    // No room or no buffer: nothing written.
    EXPECT_EQ(textHolen(131, 0), std::u16string());
    EXPECT_EQ(textHolen(131, 8, false), std::u16string(8, u'\xAAAA'));
    // Other string ids leave the buffer alone.
    EXPECT_EQ(textHolen(130, 4), std::u16string(4, u'\xAAAA'));
    // Ids 130 and 0 are not answered, so all four units keep the guard value.
    EXPECT_EQ(textHolen(0, 4), std::u16string(4, u'\xAAAA'));
    // The description names the version.
    const std::u16string beschreibung = textHolen(129, 400);
    // The version in the description must be the one velk_Version returns.
    EXPECT_NE(beschreibung.find(u"0.9.6"), std::u16string::npos);
}

TEST_F(Plugin, AndereMeldungenLassenDenSatzUnberuehrt) {
    // For each of these message codes, the record's result word and buffer size must come back
    // unchanged, and the host must not be called.
    for (int16_t m : {int16_t{1}, int16_t{2}, int16_t{3}, int16_t{5}, int16_t{6}, int16_t{8}, int16_t{-1}}) {
        FMAufrufSatz satz{};
        satz.meldung = m;
        satz.parameter1 = 128;
        satz.puffergroesse = 77;
        satz.ergebnis = 0x1234;
        const uint32_t vorher = sh_aufrufe();
        plugin_->einstieg(&satz);
        EXPECT_EQ(satz.ergebnis, 0x1234u);
        EXPECT_EQ(satz.puffergroesse, 77u);
        EXPECT_EQ(sh_aufrufe(), vorher) << "message " << m << " must not call the host";
    }
    // A null call record is passed to check that the entry point can take one.
    plugin_->einstieg(nullptr);
}

TEST_F(Plugin, VersionUndUnbekannteIds) {
    TestAufruf v;
    EXPECT_EQ(rufe(1, v), 0);
    EXPECT_EQ(v.ergebnis(), "0.9.6");
    // Ids that are not in the registration table, including negative ones.
    for (int16_t id : {int16_t{0}, int16_t{9}, int16_t{15}, int16_t{99}, int16_t{-3}}) {
        TestAufruf a;
        a.text("x");
        // Unknown ids answer 1552 and leave the result object empty (kind 0).
        EXPECT_EQ(rufe(id, a), 1552) << id;
        EXPECT_EQ(a.art(), 0) << "no result for id " << id;
    }
}

TEST_F(Plugin, LeerenContainerMeldetOhneDasJsonZuLesen) {
    TestAufruf a;
    // The container names a PDF, but its FILE stream is empty.
    a.container(std::string("R.pdf"), {{"FILE", ""}}).text("{}");
    // Reading the JSON would be the first text request; make it fail loudly.
    sh_fehlerPlanen("FM_DataVect_AtAsText", 1, SH_AUSNAHME);
    // The call still answers 0; the failure is reported in the result text.
    EXPECT_EQ(rufe(3, a), 0);
    // The planned failure never fired, which shows the JSON parameter was never read.
    EXPECT_FALSE(sh_fehlerAusgeloest());
    // The plan is cleared before meldung() calls the host again.
    sh_fehlerPlanen(nullptr, 0, 0);
    // The error result carries the "FEHLER:" prefix, while the message holds the bare text.
    EXPECT_EQ(a.ergebnis(), "FEHLER:Im Container steht kein PDF");
    EXPECT_EQ(meldung(), "Im Container steht kein PDF");
}

TEST_F(Plugin, LesenMitLeeremText) {
    TestAufruf a;
    // Blank input of any whitespace kind counts as empty and gives the result "KEINE:Leer".
    a.text(" \n\t\xE2\x80\x83");  // blanks, a line feed and an em space
    EXPECT_EQ(rufe(6, a), 0);
    EXPECT_EQ(a.ergebnis(), "KEINE:Leer");
    EXPECT_EQ(meldung(), "Leer");
    // The JSON and value checks leave the message alone.
    TestAufruf j;
    j.text("{}");
    // Ids 14 and 7 are called only to show that they do not overwrite the stored message.
    rufe(14, j);
    TestAufruf iban;
    iban.text("DE");
    rufe(7, iban);
    EXPECT_EQ(meldung(), "Leer");
}

// The answers of a call as the host sees them.
struct Antwort {
    int16_t code;
    int art;
    std::string text;
    std::string meldung;
    // The defaulted equality compares all four fields, so an answer matches only if code, kind,
    // text and message all agree.
    bool operator==(const Antwort&) const = default;
};

// Gives gtest a readable form of an Antwort for failure output.
std::ostream& operator<<(std::ostream& o, const Antwort& a) {
    return o << "{" << a.code << ", " << a.art << ", \"" << a.text << "\", \"" << a.meldung << "\"}";
}

// Every host call of a function fails in turn, in each of the three ways. The
// answer must be the normal one (the failure was one the Part ignores) or the
// internal-error answer, and then the next call works.
TEST_F(Plugin, JederHostaufrufDarfScheitern) {
    // One function call and how to build its parameters.
    struct Fall {
        const char* name;
        int16_t id;
        void (*parameter)(TestAufruf&);
        // The answer when a container read gets a non-zero code: the stream counts as missing.
        const char* ohneStrom = nullptr;
    };
    const Fall faelle[] = {
        {"Version", 1, [](TestAufruf&) {}},
        {"Meldung", 5, [](TestAufruf&) {}},
        {"Lesen leer", 6, [](TestAufruf& a) { a.text("  "); }},
        {"Lesen Container", 6, [](TestAufruf& a) { a.container(std::string("a.xml"), {{"PDF ", "<x/>"}}); },
         "FEHLER:Datei nicht gefunden oder nicht lesbar"},
        {"Lesen Pfad", 11, [](TestAufruf& a) { a.text("C:\\gibt\\es\\nicht.xml"); }},
        {"Container leer", 3, [](TestAufruf& a) { a.container(std::nullopt).text("{}"); }},
        {"Container", 3,
         [](TestAufruf& a) { a.container(std::string("image:/C:/R.pdf"), {{"FILE", "%PDF-1.4"}}).text("{}"); },
         "FEHLER:Im Container steht kein PDF"},
        {"XML", 4, [](TestAufruf& a) { a.text("{}"); }},
        {"Datei", 2, [](TestAufruf& a) { a.text("C:\\x.pdf").text("{}").text(""); }},
        {"XRechnung", 10, [](TestAufruf& a) { a.text("{}").text("C:\\x.xml"); }},
        {"IBAN", 7, [](TestAufruf& a) { a.text("DE"); }},
        {"JSON", 13, [](TestAufruf& a) { a.text("{\"a\":1}").text("a"); }},
    };
    // Runs a case without planned failures to get its normal answer. The text is taken only when
    // the result kind is 1, and the plan is cleared first so that meldung() cannot fail.
    auto lauf = [&](const Fall& f) {
        TestAufruf a;
        f.parameter(a);
        Antwort ant;
        ant.code = rufe(f.id, a);
        ant.art = a.art();
        ant.text = a.art() == 1 ? a.ergebnis() : std::string();
        sh_fehlerPlanen(nullptr, 0, 0);
        ant.meldung = meldung();
        return ant;
    };
    int geprueft = 0;
    for (const auto& f : faelle) {
        // Start every run from the same last message.
        TestAufruf leer;
        leer.text(" ");
        // A blank reading through function 6 sets the message to "Leer" before each run.
        rufe(6, leer);
        const Antwort normal = lauf(f);
        // The three ways a host call can fail: no object, an exception, or a return code.
        for (int art : {SH_KEIN_OBJEKT, SH_AUSNAHME, SH_RUECKGABECODE}) {
            // k counts up until the k-th host call of the case no longer happens. That means every
            // call the case makes has failed once.
            for (uint32_t k = 1;; ++k) {
                rufe(6, leer);
                sh_fehlerPlanen(nullptr, k, art);
                TestAufruf a;
                f.parameter(a);
                sh_fehlerPlanen(nullptr, k, art);  // count only the plug-in's calls
                Antwort ant;
                ant.code = rufe(f.id, a);
                // Both values are read before the plan is reset.
                const bool ausgeloest = sh_fehlerAusgeloest();
                const std::string wo = sh_fehlerFunktion();
                sh_fehlerPlanen(nullptr, 0, 0);
                ant.art = a.art();
                ant.text = a.art() == 1 ? a.ergebnis() : std::string();
                ant.meldung = meldung();
                // Nothing fired, so k is past the last host call and this failure kind is done.
                if (!ausgeloest) break;
                ++geprueft;
                // The internal-error answer: code 0, a text result holding INTERN, and the message
                // without the prefix.
                const Antwort intern{0, 1, INTERN, "Interner Fehler im Plugin"};
                // A return code from the container data read counts as a missing stream. The
                // answer is then the case's own text, and the message is that text from index 7
                // on; for example, "FEHLER:Im Container steht kein PDF" gives "Im Container steht
                // kein PDF".
                const bool ohneStrom = f.ohneStrom && art == SH_RUECKGABECODE && wo == "FM_BinaryData_GetData" &&
                                       ant == Antwort{0, 1, f.ohneStrom, std::string(f.ohneStrom).substr(7)};
                EXPECT_TRUE(ant == normal || ant == intern || ohneStrom)
                    << f.name << ": call " << k << " (" << wo << ") failing as " << art << " gave " << ant;
                EXPECT_EQ(sh_lebendeObjekte(), lebend_) << f.name << " leaks after failing " << wo;
                EXPECT_EQ(sh_verstoesse(), 0u) << f.name << " after failing " << wo;
                // After any failure, a plain version call must work again.
                TestAufruf danach;
                EXPECT_EQ(rufe(1, danach), 0);
                EXPECT_EQ(danach.ergebnis(), "0.9.6");
            }
        }
    }
    // Makes sure the loops really failed many host calls and did not stop at the first k.
    EXPECT_GT(geprueft, 100);
}

TEST_F(Plugin, InitialisierenUndTexteUeberstehenJedenHostfehler) {
    for (int art : {SH_KEIN_OBJEKT, SH_AUSNAHME, SH_RUECKGABECODE}) {
        for (uint32_t k = 1;; ++k) {
            // Each round starts from a clean host. The plan then fails the k-th call anywhere in
            // initialisation, the two text requests or the shutdown.
            sh_zuruecksetzen();
            sh_fehlerPlanen(nullptr, k, art);
            // Initialisation answers 74 whichever call fails.
            EXPECT_EQ(sendeMeldung(*plugin_, FM_MELDUNG_INITIALISIEREN), 74u);
            textHolen(131, 5);
            textHolen(129, 300);
            sendeMeldung(*plugin_, FM_MELDUNG_BEENDEN);
            const bool ausgeloest = sh_fehlerAusgeloest();
            sh_fehlerPlanen(nullptr, 0, 0);
            // Objects must balance after every failed call, however far the round got.
            EXPECT_EQ(sh_lebendeObjekte(), lebend_) << "after failing call " << k;
            if (!ausgeloest) break;
        }
    }
    // Leaves the plug-in registered and the host clean for the next test.
    sh_zuruecksetzen();
    sendeMeldung(*plugin_, FM_MELDUNG_INITIALISIEREN);
}

TEST_F(Plugin, DerHostNimmtDasErgebnisNicht) {
    TestAufruf a;
    // Only the first FM_Data_SetAsText call throws. The result then holds the internal-error text,
    // and the message records it.
    sh_fehlerPlanen("FM_Data_SetAsText", 1, SH_AUSNAHME);
    EXPECT_EQ(rufe(1, a), 0);
    sh_fehlerPlanen(nullptr, 0, 0);
    EXPECT_EQ(a.ergebnis(), INTERN);
    EXPECT_EQ(meldung(), "Interner Fehler im Plugin");
    // A returned code with a clear exception record is success.
    TestAufruf b;
    // A return code alone does not count as a failure here, so the version is set normally.
    sh_fehlerPlanen("FM_Data_SetAsText", 1, SH_RUECKGABECODE);
    EXPECT_EQ(rufe(1, b), 0);
    sh_fehlerPlanen(nullptr, 0, 0);
    EXPECT_EQ(b.ergebnis(), "0.9.6");
    // The version call leaves the message alone, so the internal error from the call above is
    // still there.
    EXPECT_EQ(meldung(), "Interner Fehler im Plugin");
}

TEST_F(Plugin, AufrufeAusMehrerenThreads) {
    // 8 threads make 200 calls each, alternating by the parity of i + r between an empty reading
    // and the version.
    constexpr int THREADS = 8, RUNDEN = 200;
    TestAufruf start;
    start.text(" ");
    // The message is set to "Leer" before the threads start.
    rufe(6, start);
    std::atomic<int> falsch{0};
    std::vector<std::thread> t;
    for (int i = 0; i < THREADS; ++i) {
        t.emplace_back([&, i] {
            for (int r = 0; r < RUNDEN; ++r) {
                TestAufruf a;
                if ((i + r) % 2) {
                    a.text("  ");
                    if (rufe(6, a) != 0 || a.ergebnis() != "KEINE:Leer") ++falsch;
                } else {
                    if (rufe(1, a) != 0 || a.ergebnis() != "0.9.6") ++falsch;
                }
                TestAufruf m;
                rufe(5, m);
                // Every call leaves either "Leer" or what the one before left; nothing torn.
                if (m.ergebnis() != "Leer" && !m.ergebnis().empty()) ++falsch;
            }
        });
    }
    // All threads are joined before the counter is read.
    for (auto& x : t) x.join();
    EXPECT_EQ(falsch.load(), 0);
    EXPECT_EQ(meldung(), "Leer");
}

}  // namespace
