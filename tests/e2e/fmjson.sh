#!/usr/bin/env bash
# The host-style JSON functions through the driver: velk_JSONSetElement,
# velk_JSONGetElement and velk_JSONFormatElements, their answers and the
# parser's messages with positions. None of them may set the last message.
source "$(dirname "$0")/gemeinsam.sh"

# Non-ASCII and control characters travel in files (@PATH), so that the
# command line of the Windows build under wine carries plain ASCII only.
datei() {
  printf '%b' "$2" >"$VELK_TMP/$1"
  printf '@%s' "$VELK_TMP/$1"
}

S=velk_JSONSetElement
G=velk_JSONGetElement
F=velk_JSONFormatElements
M='\nmeldung:'
LF="JSON nicht lesbar"

# --- velk_JSONSetElement -----------------------------------------------------
fall "set: leeres Dokument, a.b" 0 "{\"a\":{\"b\":1}}$M" -- --meldung $S '' a.b 1 number
fall "set: Liste mit Luecken" 0 '{"liste":[null,null,"x"]}' -- $S '{}' 'liste[2]' x string
fall "set: anhaengen mit Typnummer" 0 '[1,2]' -- $S '[1]' '[+]' 2 2
fall "set: Index zu gross" 0 "? Index 1000001 zu gro\\xc3\\x9f$M" -- --meldung $S '{}' 'liste[1000001]' x 1
fall "set: Index riesig" 0 '? Index 99999999999999999999 zu gro\xc3\x9f' -- $S '{}' 'a[0099999999999999999999]' x 1
fall "set: groesster Index" 0 "$(awk 'BEGIN { printf "{\"l\":["; for (i = 0; i < 1000000; i++) printf "null,"; printf "7]}" }')" \
  -- $S '{}' 'l[1000000]' 7 number
fall "set: Dezimalkomma" 0 '{"a":1.5}' -- $S '' a 1,5 number
fall "set: Punkt und Komma" 0 '? \xe2\x80\x9e1.234,56\xe2\x80\x9c ist keine Zahl' -- $S '' a 1.234,56 number
fall "set: -0" 0 '{"a":0}' -- $S '' a -0 number
fall "set: 007" 0 '{"a":7}' -- $S '' a 007 number
fall "set: ,5" 0 '{"a":0.5}' -- $S '' a ,5 number
fall "set: Exponent bleibt" 0 '{"a":-1.50e+3}' -- $S '' a ' -1.50E+3 ' number
fall "set: 5. ohne Punkt" 0 '{"a":5}' -- $S '' a 5. number
fall "set: leere Zahl" 0 '{"a":0}' -- $S '' a '' number
fall "set: ja" 0 '{"a":false}' -- $S '' a ja boolean
fall "set: 1" 0 '{"a":true}' -- $S '' a 1 boolean
fall "set: 2" 0 '{"a":true}' -- $S '' a 2 boolean
fall "set: true" 0 '{"a":true}' -- $S '' a ' True ' boolean
fall "set: 0" 0 '{"a":false}' -- $S '' a 0 boolean
fall "set: leer" 0 '{"a":false}' -- $S '' a '' boolean
fall "set: 0e5 ist null" 0 '{"a":false}' -- $S '' a 0e5 boolean
fall "set: JSONString" 0 '{"a":" x "}' -- $S '{}' a ' x ' ' JSONString '
fall "set: Typ text" 0 "? Unbekannter Typ \\xe2\\x80\\x9etext\\xe2\\x80\\x9c$M" -- --meldung $S '{}' a 1 text
fall "set: Typ wie gegeben" 0 '? Unbekannter Typ \xe2\x80\x9e Text \xe2\x80\x9c' -- $S '{}' a 1 ' Text '
fall "set: alle Typwoerter" 0 '{"a":[1],"b":"[1]","c":2,"d":{},"e":[],"f":true,"g":null}' -- \
  $S '' a '[1]' JSONRAW b '[1]' jsonstring c 2 jsonnumber d '' jsonobject e '' jsonarray f 1 jsonboolean g x jsonnull
fall "set: Typnummern" 0 '{"a":[1],"b":"[1]","c":2,"d":{"x":1},"e":[2],"f":false,"g":null}' -- \
  $S '' a '[1]' 0 b '[1]' 1 c 2 2 d '{"x":1}' 3 e '[2]' 4 f 0 5 g x 6
PARAM='? Parameter: JSON, dann je Angabe Schl\xc3\xbcssel ; Wert ; Typ'
fall "set: drei Parameter" 0 "$PARAM" -- $S '{}' a 1
fall "set: fuenf Parameter" 0 "$PARAM$M" -- --meldung $S '{}' a 1 2 b
fall "set: sechs Parameter" 0 "$PARAM" -- $S '{}' a 1 2 b 2
fall "set: sieben Parameter" 0 '{"a":1,"b":2}' -- $S '{}' a 1 2 b 2 2
fall "set: Schluessel fehlt" 0 '? Schl\xc3\xbcssel fehlt' -- $S '{}' .. 1 2
fall "set: ] fehlt" 0 '? Schl\xc3\xbcssel \xe2\x80\x9ea[1\xe2\x80\x9c: ] fehlt' -- $S '{}' 'a[1' 1 2
fall "set: Index keine Zahl" 0 '? Schl\xc3\xbcssel \xe2\x80\x9ea[ x ]\xe2\x80\x9c: Index \xe2\x80\x9ex\xe2\x80\x9c ist keine Zahl' -- \
  $S '{}' 'a[ x ]' 1 2
fall "set: kein Objekt" 0 '? Wert ist kein JSON-Objekt' -- $S '{}' a '[1]' object
fall "set: kein Feld" 0 '? Wert ist kein JSON-Feld (Array)' -- $S '{}' a '{}' array
fall "set: raw unlesbar wird Text" 0 '{"a":"[1,"}' -- $S '{}' a '[1,' raw
fall "set: raw" 0 '{"a":{"b":[true,null]}}' -- $S '{}' a ' {"b" : [true, null]} ' raw
fall "set: Objekt unlesbar" 0 "? $LF (Schl\\xc3\\xbcssel erwartet, Zeichen 2)" -- $S '{}' a '{1}' object
fall "set: Dokument unlesbar" 0 "? $LF (Wert erwartet, Zeichen 1)$M" -- --meldung $S 'kein json' a 1 2
fall "set: erster Fehler zaehlt" 0 '? \xe2\x80\x9ex\xe2\x80\x9c ist keine Zahl' -- $S '{}' a 1 2 b x 2 c 1 typ
fall "set: ersetzt Zahl durch Objekt" 0 '{"a":{"b":1}}' -- $S '{"a":5}' a.b 1 2
fall "set: ersetzt Objekt durch Feld" 0 '{"a":[null,"y"]}' -- $S '{"a":{"x":1}}' 'a[1]' y 1
fall "set: Reihenfolge der Schluessel" 0 '{"B":2,"a":3,"b":1}' -- $S '{"b":1}' B 2 2 a 3 2
fall "set: Schraegstrich bleibt" 0 '{"a/b":"x/y"}' -- $S '{}' a/b x/y 1
fall "set: Text mit Steuerzeichen" 0 '{"a":"\\"q\\"\\n\\t\\u001f"}' -- $S '{}' a "$(datei steuer.txt '"q"\n\t\x1f')" 1
fall "set: Umlaut-Schluessel nach Bytes" 0 '{"z":1,"\xc3\xa4":2}' -- $S '{}' "$(datei ae.txt '\xc3\xa4')" 2 2 z 1 2
# Mended: a path so deep that the parser could not read the answer back.
TIEF=$(printf 'a.%.0s' {1..499})
fall "set: 499 Ebenen" 0 '1' -- $G "$($VELK_HOST $S '' "$TIEF" 1 2 | tr -d '\r\n')" "$TIEF"
fall "set: 500 Ebenen" 0 "? Schl\\xc3\\xbcssel \\xe2\\x80\\x9e${TIEF}a\\xe2\\x80\\x9c: zu tief verschachtelt" -- $S '' "${TIEF}a" 1 2
# Mended: filling arrays up to an index is limited over the whole call.
fall "set: zu viel aufgefuellt" 0 '? Index 1000000 zu gro\xc3\x9f (insgesamt zu viele Elemente)' -- \
  $S '{}' 'a[1000000]' 1 2 'b[1000000]' 1 2

# --- velk_JSONGetElement -----------------------------------------------------
D='{"a":[10,20],"t":"x\"y\u00e4\/","w":true,"f":false,"n":null,"o":{"z":1.50,"b":[]}}'
fall "get: a[1]" 0 "20$M" -- --meldung $G "$D" 'a[1]'
fall "get: a[5]" 0 '' -- $G "$D" 'a[5]'
fall "get: b" 0 '' -- $G "$D" b
fall "get: a.x" 0 '' -- $G "$D" a.x
fall "get: a[+]" 0 "? [+] geht nur beim Setzen$M" -- --meldung $G "$D" 'a[+]'
fall "get: Text ohne Anfuehrung" 0 'x"y\xc3\xa4/' -- $G "$D" t
fall "get: true" 0 '1' -- $G "$D" w
fall "get: false" 0 '0' -- $G "$D" f
fall "get: null" 0 '' -- $G "$D" n
fall "get: Zahl als Text" 0 '1.50' -- $G "$D" o.z
fall "get: Objekt kompakt" 0 '{"b":[],"z":1.50}' -- $G "$D" o
fall "get: leerer Schluessel" 0 '[1,{"a":"x"}]' -- $G ' [ 1 , { "a" : "x" } ] ' ''
fall "get: Parameter" 0 "? Parameter: JSON ; Schl\\xc3\\xbcssel$M" -- --meldung $G '{}'

# --- velk_JSONFormatElements -------------------------------------------------
fall "format: Beispiel" 0 "{\\r  \"a\": [\\r    true\\r  ],\\r  \"b\": 1\\r}$M" -- --meldung $F '{"b":1,"a":[true]}'
fall "format: leeres Feld" 0 '[]' -- $F ' [ ] '
fall "format: leeres Objekt" 0 '{}' -- $F '{}'
fall "format: leere innen" 0 '{\r  "a": [],\r  "b": {}\r}' -- $F '{"b":{},"a":[]}'
fall "format: Gross vor klein" 0 '{\r  "B": 2,\r  "a": 3,\r  "b": 1\r}' -- $F '{"b":1,"B":2,"a":3}'
fall "format: Zahlen behalten ihren Text" 0 '[\r  1.50,\r  1E3\r]' -- $F '[1.50,1E3]'
fall "format: Text an der Wurzel" 0 '"x"' -- $F '"x"'
fall "format: Zahl an der Wurzel" 0 '-0.5e-3' -- $F ' -0.5e-3 '
fall "format: Wort an der Wurzel" 0 'true' -- $F 'true'
fall "format: Parameter" 0 '? Parameter: JSON' -- $F '{}' '{}'

# --- Parser messages and their positions -------------------------------------
lesefehler() { printf '? %s (%s, Zeichen %s)' "$LF" "$1" "$2"; }
fall "lesen: {\"a\":1}" 0 '{\r  "a": 1\r}' -- $F '{"a":1}'
fall "lesen: leer" 0 "$(lesefehler 'Ende unerwartet' 1)$M" -- --meldung $F ''
fall "lesen: nur Blanks" 0 "$(lesefehler 'Ende unerwartet' 4)" -- $F '   '
fall "lesen: [1,2" 0 "$(lesefehler 'Ende unerwartet' 5)" -- $F '[1,2'
fall "lesen: [1;2]" 0 "$(lesefehler '\xe2\x80\x9e,\xe2\x80\x9c oder \xe2\x80\x9e]\xe2\x80\x9c erwartet' 3)" -- $F '[1;2]'
fall "lesen: [1,]" 0 "$(lesefehler 'Wert erwartet' 4)" -- $F '[1,]'
fall "lesen: {\"a\" 1}" 0 "$(lesefehler '\xe2\x80\x9e:\xe2\x80\x9c erwartet' 6)" -- $F '{"a" 1}'
fall "lesen: {\"a\":1,}" 0 "$(lesefehler 'Schl\xc3\xbcssel erwartet' 8)" -- $F '{"a":1,}'
fall "lesen: {1:2}" 0 "$(lesefehler 'Schl\xc3\xbcssel erwartet' 2)" -- $F '{1:2}'
fall "lesen: Komma fehlt" 0 "$(lesefehler '\xe2\x80\x9e,\xe2\x80\x9c oder \xe2\x80\x9e}\xe2\x80\x9c erwartet' 8)" -- $F '{"a":1 "b":2}'
fall "lesen: 01" 0 "$(lesefehler 'Zeichen nach dem Ende' 2)" -- $F '01'
fall "lesen: 1." 0 "$(lesefehler 'Ziffer erwartet' 3)" -- $F '1.'
fall "lesen: 1e" 0 "$(lesefehler 'Ziffer erwartet' 3)" -- $F '1e'
fall "lesen: -x" 0 "$(lesefehler 'Wert erwartet' 2)" -- $F '-x'
fall "lesen: tru" 0 "$(lesefehler 'unbekanntes Wort' 1)" -- $F 'tru'
fall "lesen: Tru" 0 "$(lesefehler 'Wert erwartet' 1)" -- $F 'Tru'
fall "lesen: LF im Text" 0 "$(lesefehler 'Steuerzeichen im Text' 4)" -- $F "$(datei lf.json '"a\nb"')"
fall "lesen: \\x" 0 "$(lesefehler 'unbekanntes Escape \\x' 4)" -- $F '"\x"'
fall "lesen: \\u12" 0 "$(lesefehler '\\u unvollst\xc3\xa4ndig' 6)" -- $F '"\u12'
fall "lesen: Ersatzzeichen" 0 "$(lesefehler 'Ersatzzeichen unvollst\xc3\xa4ndig' 8)" -- $F '"\ud83dx"'
fall "lesen: Paar" 0 '"\xf0\x9f\x98\x80"' -- $F '"\ud83d\ude00"'
fall "lesen: Text offen" 0 "$(lesefehler 'Text nicht abgeschlossen' 5)" -- $F '"abc'
fall "lesen: Umlaut zaehlt eins" 0 "$(lesefehler 'Zeichen nach dem Ende' 5)" -- $F "$(datei umlaut.json '"\xc3\xa4" x')"
fall "lesen: Emoji zaehlt eins" 0 "$(lesefehler 'Zeichen nach dem Ende' 5)" -- $F "$(datei emoji.json '"\xf0\x9f\x98\x80" x')"
N499=$(printf '[%.0s' {1..499})1$(printf ']%.0s' {1..499})
N500=$(printf '[%.0s' {1..500})1$(printf ']%.0s' {1..500})
fall "lesen: 499 Felder" 0 "$N499" -- $G "$N499" ''
fall "lesen: 500 Felder" 0 "$(lesefehler 'zu tief verschachtelt' 501)$M" -- --meldung $G "$N500" ''
fall "lesen: Fehler beim Holen" 0 "$(lesefehler 'Ende unerwartet' 7)" -- $G '{"a":1' a

ende
