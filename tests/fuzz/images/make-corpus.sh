#!/usr/bin/env bash
# Makes the seed images of the database-image fuzzer in this folder: the receipt database with a
# few deliveries and a table of notes (a short and a long MEMO, a BLOB), and an enciphered file
# with the same notes under the password in password.txt. Run it with the build folder that holds
# kdb and lhutnik (default build/test); the images are kept in the repository, so this is needed
# only when the file format changes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../../build/test}" && pwd)
kdb="$build/src/tools/kdb/kdb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C TZ=Europe/Prague

"$build/bin/lhutnik" --data "$work/data" --setup-data >/dev/null
receipt="$work/data/zboží.dbpr"
deliver() {
  "$kdb" insert "$receipt" příjem "EAN=$1" "Název=$2" "DS=$3" "DMT=$4" "Poslední příjem=01.03.2027" "EXDS=$5" \
    "EXDMT=$6" "Dodavatel=Mlékárna" "Číslo_faktury=$7" "Podkategorie=$8" "Počet Ks=12" >/dev/null
}
deliver 8594001234567 "Jogurt bílý" 10.03.2027 15.03.2027 "07.03.2027 00:00:00" "12.03.2027 00:00:00" F-1 "Mléčné výrobky"
deliver 8594001234574 "Rohlík" 02.03.2027 "" "01.03.2027 00:00:00" "" F-2 "Pečivo"
deliver 12345 "Šunka 'od kosti'" "" 20.04.2027 "" "10.04.2027 00:00:00" F-2 "Uzeniny"
deliver 8594001234581 "" 01.01.2027 01.01.2027 "25.12.2026 00:00:00" "25.12.2026 00:00:00" F-3 ""

notes() {
  "$kdb" create-table "$1" Poznámky --field "S:STRING(40)" --field Pozn:MEMO --field Data:BLOB \
    --index ByS:S:ci >/dev/null
  "$kdb" insert "$1" Poznámky "S=krátká" "Pozn=dodáno včas" "Data=$(printf 'bin\001\002')" >/dev/null
  "$kdb" insert "$1" Poznámky "S=dlouhá" "Pozn=$(head -c 9000 /dev/zero | tr '\0' 'x')" >/dev/null
  "$kdb" insert "$1" Poznámky "S=prázdná" >/dev/null
}
notes "$receipt"
"$kdb" check "$receipt" >/dev/null
cp "$receipt" "$here/receipt.dbpr"

enciphered="$work/sifra.dbpr"
"$kdb" create "$enciphered" --password --password-file "$here/password.txt" >/dev/null
export KDB_PASSWORD
KDB_PASSWORD=$(cat "$here/password.txt")
notes "$enciphered"
"$kdb" check "$enciphered" >/dev/null
cp "$enciphered" "$here/enciphered.dbpr"
