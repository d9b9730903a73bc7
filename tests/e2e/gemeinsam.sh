# Shared helpers of the end-to-end tests: they run the driver velk-host (natively or under wine,
# as $VELK_HOST says) and compare its standard output and exit status with what the case expects.
set -u
: "${VELK_HOST:?VELK_HOST names the driver command}"
VELK_FEHLER=0
VELK_FAELLE=0
VELK_TMP=$(mktemp -d)
trap 'rm -rf "$VELK_TMP"' EXIT

# The public test data (examples, schemas, code lists): VELK_TESTDATEN, by default ../shared.
TESTDATEN=${VELK_TESTDATEN:-../shared}
# The CII schema the written XML must pass.
XSD=$TESTDATEN/schemas/cii-d16b/uncefact/data/standard/CrossIndustryInvoice_100pD16B.xsd

# The last answer is a CII document that the schema accepts (xmllint runs here, also when the driver runs
# under wine).
schemaGueltig() {
  if [ "$VELK_STATUS" != 0 ] || [ "$(head -n 1 "$VELK_TMP/aus")" != '<?xml version="1.0" encoding="UTF-8"?>' ]; then
    sed -n '1,3p' "$VELK_TMP/aus"
    return 1
  fi
  xmllint --noout --schema "$XSD" "$VELK_TMP/aus" 2>"$VELK_TMP/xmllint" || { sed -n '1,5p' "$VELK_TMP/xmllint"; return 1; }
}

# velk ARGS...: runs the driver; stdout goes to $VELK_TMP/aus, the exit status to $VELK_STATUS.
velk() {
  VELK_STATUS=0
  # shellcheck disable=SC2086
  $VELK_HOST "$@" >"$VELK_TMP/aus" 2>"$VELK_TMP/err" </dev/null || VELK_STATUS=$?
  # Under wine, status 1 with no word on either stream is wine failing to start the process (the
  # driver names every error of its own on stderr): that call is made once more.
  if [[ $VELK_HOST == *wine* ]] && [ "$VELK_STATUS" = 1 ] && [ ! -s "$VELK_TMP/aus" ] && [ ! -s "$VELK_TMP/err" ]; then
    VELK_STATUS=0
    # shellcheck disable=SC2086
    $VELK_HOST "$@" >"$VELK_TMP/aus" 2>"$VELK_TMP/err" </dev/null || VELK_STATUS=$?
  fi
}

# fall NAME STATUS EXPECTED -- ARGS...: one case; EXPECTED is the whole standard output without the
# final line feed (printf %b escapes are read, so \n stands for a line feed); <nichts> expects no output.
fall() {
  local name=$1 status=$2 erwartet=$3
  shift 4
  VELK_FAELLE=$((VELK_FAELLE + 1))
  velk "$@"
  local ist
  ist=$(cat "$VELK_TMP/aus"; printf x)
  ist=${ist%x}
  local soll=""
  if [ "$erwartet" != "<nichts>" ]; then
    soll=$(printf '%b\nx' "$erwartet")
    soll=${soll%x}
  fi
  if [ "$VELK_STATUS" != "$status" ] || [ "$ist" != "$soll" ]; then
    VELK_FEHLER=$((VELK_FEHLER + 1))
    printf 'FALSCH %s: status %s (erwartet %s)\n--- erwartet\n%s--- erhalten\n%s---\n' \
      "$name" "$VELK_STATUS" "$status" "$soll" "$ist"
    sed -n '1,5p' "$VELK_TMP/err"
  fi
}

# pruefe NAME CONDITION...: a free-form check, e.g. pruefe "datei da" test -f x
pruefe() {
  local name=$1
  shift
  VELK_FAELLE=$((VELK_FAELLE + 1))
  if ! "$@"; then
    VELK_FEHLER=$((VELK_FEHLER + 1))
    printf 'FALSCH %s\n' "$name"
  fi
}

ende() {
  printf '%d Fälle, %d falsch\n' "$VELK_FAELLE" "$VELK_FEHLER"
  [ "$VELK_FEHLER" = 0 ]
}
