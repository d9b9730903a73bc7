#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a
# bounded time (VELK_FUZZ_ZEIT seconds, default 30: seven targets share the test command's time) from a seed corpus: the
# example invoices and zlib streams made here at run time. Exits non-zero
# when a target finds a crash or a mismatch; the input is left in
# build-fuzz/funde/.
set -uo pipefail
cd "$(dirname "$0")/.."
zeit=${VELK_FUZZ_ZEIT:-30}
beispiele=${VELK_BEISPIELE:-${VELK_TESTDATEN:-../shared}/examples}
bau=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$bau" -DVELK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$bau" -j"$(nproc)" --target velk-fuzz-inflate velk-fuzz-xml velk-fuzz-leser velk-fuzz-pdf || exit 1

korpus=$bau/korpus
mkdir -p "$korpus/inflate" "$korpus/xml" "$korpus/leser" "$korpus/pdf" "$bau/funde"
if [ -d "$beispiele" ]; then
  find "$beispiele" -iname '*.xml' -size -200k -exec cp {} "$korpus/xml/" \;
fi
# The invoice reader starts from the same documents.
cp "$korpus"/xml/*.xml "$korpus/leser/" 2>/dev/null
printf '<?xml version="1.0" encoding="windows-1252"?>\n<a b="\x80">&#x41;<![CDATA[x]]><!-- c --><?p q?></a>' >"$korpus/xml/einbyte.xml"
printf '\xff\xfe<\x00a\x00/\x00>\x00' >"$korpus/xml/utf16.xml"

python3 - "$korpus/inflate" "$beispiele" <<'PY'
import pathlib, random, sys, zlib
ziel = pathlib.Path(sys.argv[1])
quellen = sorted(pathlib.Path(sys.argv[2]).rglob('*.xml'))[:6] if pathlib.Path(sys.argv[2]).is_dir() else []
texte = [q.read_bytes()[:3000] for q in quellen]
rnd = random.Random(5)
texte += [b'', b'a', bytes(rnd.randrange(256) for _ in range(600)), b'ab' * 700 + b'xyz' * 300]
n = 0
for t in texte:
    for stufe, strategie, fenster in ((0, 0, 15), (1, 0, 15), (6, 0, 15), (9, 1, 15), (6, 2, 15), (6, 3, 15),
                                      (6, 4, 15), (9, 0, -15), (6, 0, 31), (9, 0, 9)):
        c = zlib.compressobj(stufe, zlib.DEFLATED, fenster, 8, strategie)
        (ziel / f'seed{n:03d}').write_bytes(c.compress(t) + c.flush())
        n += 1
PY

# Small hybrid PDFs in the forms producers write, and the beginnings of the
# example invoices (the fuzzer keeps 8 KiB of each, which the repair must read).
python3 - "$korpus/pdf" <<'PY'
import base64, pathlib, subprocess, sys, zlib
ziel = pathlib.Path(sys.argv[1])
def pdf(strom_kopf, strom_daten, name=b'factur-x.xml'):
    objekte = [
        b'<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 4 0 R >> >>',
        b'<< /Type /Pages /Kids [7 0 R] /Count 1 >>',
        b'<< /Type /Filespec /F (' + name + b') /UF <FEFF0066> /EF << /F 5 0 R >> >>',
        b'<< /Kids [6 0 R] >>',
        b'<< ' + strom_kopf + b' /Length ' + str(len(strom_daten)).encode() + b' >>\nstream\n' + strom_daten + b'\nendstream',
        b'<< /Names [(factur-x.xml) 3 0 R (b) 3 0 R] >>',
        b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>',
    ]
    aus = b'%PDF-1.7\n'
    stellen = []
    for i, o in enumerate(objekte, 1):
        stellen.append(len(aus))
        aus += str(i).encode() + b' 0 obj\n' + o + b'\nendobj\n'
    x = len(aus)
    aus += b'xref\n0 8\n0000000000 65535 f \n' + b''.join(b'%010d 00000 n \n' % s for s in stellen)
    aus += b'trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n' + str(x).encode() + b'\n%%EOF\n'
    return aus
xml = b'<?xml version="1.0"?><rsm:CrossIndustryInvoice><ram:ID>R-1</ram:ID></rsm:CrossIndustryInvoice>'
rl = bytes([len(xml[:100]) - 1]) + xml[:100] + bytes([254]) + b'x' + bytes([128])
formen = {
    'roh': (b'', xml),
    'flate': (b'/Filter /FlateDecode', zlib.compress(xml)),
    'a85': (b'/Filter [/A85 /Fl]', base64.a85encode(zlib.compress(xml), adobe=True)),
    'ahx': (b'/Filter /AHx', xml.hex().encode() + b'>'),
    'rl': (b'/Filter /RunLengthDecode', rl),
}
for name, (kopf, daten) in formen.items():
    (ziel / f'{name}.pdf').write_bytes(pdf(kopf, daten))
for schalter in ('--object-streams=generate', '--linearize'):
    ausgabe = ziel / f'qpdf{schalter.split("=")[0][2:]}.pdf'
    subprocess.run(['qpdf', schalter, str(ziel / 'flate.pdf'), str(ausgabe)], check=False)
PY
if [ -d "$beispiele/hybrid-pdf" ]; then
  for f in "$beispiele"/hybrid-pdf/*.pdf; do head -c 8192 "$f" >"$korpus/pdf/anfang-$(basename "$f")"; tail -c 8192 "$f" >"$korpus/pdf/ende-$(basename "$f")"; done
fi

status=0
# One target for the set time: fuzze ZIEL MAX_LEN RSS_LIMIT_MB [FLAGS ...]
fuzze() {
  local ziel=$1 laenge=$2 speicher=$3
  shift 3
  echo "== velk-fuzz-$ziel, ${zeit}s"
  if ! "$bau/velk-fuzz-$ziel" "$korpus/$ziel" "$@" -max_total_time="$zeit" -max_len="$laenge" -timeout=20 \
      -rss_limit_mb="$speicher" -print_final_stats=1 -artifact_prefix="$bau/funde/$ziel-" 2>"$bau/fuzz-$ziel.log"; then
    tail -n 60 "$bau/fuzz-$ziel.log"
    echo "velk-fuzz-$ziel: Absturz oder Abweichung, Eingabe in $bau/funde/"
    status=1
  else
    grep -E 'stat::number_of_executed_units|cov:' "$bau/fuzz-$ziel.log" | tail -n 2
  fi
}
for ziel in inflate xml leser pdf; do
  extra=()
  [ "$ziel" = pdf ] && extra=(-dict=fuzz/pdf.dict)
  fuzze "$ziel" 8192 4096 "${extra[@]}"
done
# What a solution hands to the plug-in, through the dispatcher as the host calls it: any texts for the
# host-style JSON functions, any invoice JSON for the two XML creations, any bytes as the PDF of a
# hybrid. Each checks what it answers (see the sources); a run that needs more than the memory limit
# is a finding too. Inputs of mended findings are kept in fuzz/regression/ and run first.
cmake --build "$bau" -j"$(nproc)" --target velk-fuzz-fmjson velk-fuzz-rechnung velk-fuzz-hybrid || exit 1
mkdir -p "$korpus/fmjson" "$korpus/rechnung" "$korpus/hybrid"
cp tests/daten/cii/*.json tests/daten/beleg/*.json "$korpus/rechnung/"
cp tests/daten/regeln/rechnung.json "$korpus/rechnung/regeln.json"
cp tests/daten/pdf/*.pdf "$korpus/hybrid/"
n=0
for f in tests/daten/cii/*.json tests/daten/beleg/*.json; do
  n=$((n + 1))
  { printf '\002'; cat "$f"; } >"$korpus/fmjson/format$n"
  { printf '\001'; cat "$f"; printf '\377positionen[0].bezeichnung'; } >"$korpus/fmjson/hole$n"
  { printf '\000'; cat "$f"; printf '\377rechnung.nummer\377R-1\377string\377positionen[+].menge\3771,5\377number'; } \
    >"$korpus/fmjson/setze$n"
done
printf '\000\377a.b[3]\377{"x":[true,null,1E3]}\377raw' >"$korpus/fmjson/setze-json"
# The invoice keys as words for the mutations.
grep -ho '"[A-Za-z]*":' tests/daten/cii/*.json tests/daten/beleg/*.json | sort -u | sed 's/:$//; s/"/\\"/g; s/.*/"&"/' \
  >"$bau/rechnung.dict"
for ziel in fmjson rechnung hybrid; do
  [ -d "fuzz/regression/$ziel" ] && cp fuzz/regression/"$ziel"/* "$korpus/$ziel/" 2>/dev/null
  laenge=8192
  [ "$ziel" = hybrid ] && laenge=32768
  extra=()
  [ "$ziel" = rechnung ] && extra=(-dict="$bau/rechnung.dict")
  fuzze "$ziel" "$laenge" 2048 "${extra[@]}"
done
exit $status
