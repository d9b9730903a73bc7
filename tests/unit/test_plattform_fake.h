// An in-memory platform for tests: files and folders by path, a fixed clock,
// a fixed process id, scripted failures and a log of every change.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "plattform.h"

// Paths are plain map keys and are never normalised. Only listeOrdner treats a backslash as a
// separator.
class TestPlattform : public velk::Plattform {
public:
    std::map<std::string, velk::Bytes> dateien;
    // Holds the time per path that dateiInfo reports. A path without an entry reports 0.
    std::map<std::string, std::int64_t> zeiten;
    // dateiInfo checks folders before files, so a path in both reports a folder.
    std::set<std::string> ordner;
    std::set<std::string> gesperrt;      // reading these is denied
    std::set<std::string> schreibFehler; // writing these fails
    bool verschiebenScheitert = false;
    std::uint32_t pid = 4711;
    velk::Uhrzeit uhr{1765000000, 3600};
    // Every write, move and delete is logged before its outcome is known, so failed calls appear
    // too, in call order.
    std::vector<std::string> protokoll;

    std::optional<velk::DateiInfo> dateiInfo(const std::string& p) override {
        // Folders report size 0 and time 0.
        if (ordner.count(p)) return velk::DateiInfo{true, 0, 0};
        auto it = dateien.find(p);
        if (it == dateien.end()) return std::nullopt;
        // count comes before operator[], so a lookup never inserts a time.
        return velk::DateiInfo{false, zeiten.count(p) ? zeiten[p] : 0, it->second.size()};
    }
    bool liesDatei(const std::string& p, velk::Bytes& inhalt, velk::SystemFehler& f) override {
        // A denial is checked first, so a denied path fails even when the file exists.
        if (gesperrt.count(p)) {
            f = {5, true, "Zugriff verweigert"};
            return false;
        }
        auto it = dateien.find(p);
        if (it == dateien.end()) {
            f = {2, false, "Datei nicht gefunden"};
            return false;
        }
        inhalt = it->second;
        return true;
    }
    bool schreibeDatei(const std::string& p, velk::BytesView d, velk::SystemFehler& f) override {
        protokoll.push_back("schreibe " + p);
        if (schreibFehler.count(p)) {
            // Like a full disk: part of the file is there when the write fails.
            dateien[p] = velk::Bytes(d.begin(), d.begin() + d.size() / 2);
            f = {28, false, "Kein Platz"};
            return false;
        }
        dateien[p] = velk::Bytes(d.begin(), d.end());
        return true;
    }
    bool verschiebe(const std::string& von, const std::string& nach, velk::SystemFehler& f) override {
        protokoll.push_back("verschiebe " + von + " -> " + nach);
        // Both the scripted failure and a missing source give the same error. Only files can be
        // moved, not folders.
        if (verschiebenScheitert || !dateien.count(von)) {
            f = {5, true, "Zugriff verweigert"};
            return false;
        }
        // The contents are copied before the source is erased. An existing target is overwritten.
        dateien[nach] = dateien[von];
        dateien.erase(von);
        return true;
    }
    bool loesche(const std::string& p) override {
        protokoll.push_back("loesche " + p);
        // Returns true only when a file was removed. No failure can be scripted.
        return dateien.erase(p) > 0;
    }
    // Only paths in ordner can be listed, and the names come only from dateien. For example, with
    // p "C:\a", the file "C:\a\b.txt" yields "b.txt", while "C:\a\s\c.txt" and the subfolder
    // "C:\a\s" are not listed.
    bool listeOrdner(const std::string& p, std::vector<std::string>& namen) override {
        if (!ordner.count(p)) return false;
        namen.clear();
        const std::string praefix = (!p.empty() && p.back() == '\\') ? p : p + "\\";
        for (auto& [pfad, inhalt] : dateien)
            if (pfad.rfind(praefix, 0) == 0 && pfad.find('\\', praefix.size()) == std::string::npos)
                namen.push_back(pfad.substr(praefix.size()));
        return true;
    }
    std::uint32_t prozessId() override { return pid; }
    velk::Uhrzeit jetzt() override { return uhr; }
    bool zufall(std::span<std::uint8_t> ziel) override {
        // Byte i is (i*37+11) mod 256, giving 11, 48, 85 and so on. The call never fails, so each
        // test sees the same bytes.
        for (std::size_t i = 0; i < ziel.size(); ++i) ziel[i] = static_cast<std::uint8_t>(i * 37 + 11);
        return true;
    }
};
