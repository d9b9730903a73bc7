// Host paths of the macOS library and reading the PDF named by one: the
// host's "filemac:" notation with volume names and the home-folder tilde,
// the search for the first existing file among the lines of a path list,
// the PDF read with the macOS file diagnostics, and the atomic result write.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mac_plattform.h"
#include "plugin.h"

namespace velk::mac {

// The lines of a text, split at CR, LF and CR LF; empty lines are dropped,
// the others are not trimmed.
std::vector<std::string> textZeilen(std::string_view text);

// A host path text as a POSIX path, or the text unchanged where no rule
// applies. The startup volume name is passed in, or read anew.
std::string macPfad(MacPlattform& p, std::string_view text, const std::optional<std::string>& startvolume);
std::string macPfad(MacPlattform& p, std::string_view text);

// The first line of a path list (the "filemac:" lines first) that names an
// existing file or folder.
std::optional<std::string> dateiAusText(MacPlattform& p, std::string_view text);

// The hint shown when macOS withholds a folder from the host application.
std::string zugriffsHinweis(std::string_view pfad);

// The folder of a POSIX path ("" for a bare name) and its last component.
std::string ordnerVon(std::string_view pfad);
std::string letzterName(std::string_view pfad);

namespace PluginDatei {
// The bytes of the PDF at a POSIX path (never empty), or why it cannot be read.
std::variant<Bytes, velk::PluginDatei::Fehler> lies(MacPlattform& p, const std::string& pfad);
}  // namespace PluginDatei

// Writes a temporary file beside the target and moves it over the target.
bool schreibeAtomar(Plattform& p, const std::string& pfad, BytesView daten, SystemFehler& fehler);

// The macOS services of a platform: the platform itself when it offers
// them, else the system's.
MacPlattform& alsMac(Plattform& p);

}  // namespace velk::mac
