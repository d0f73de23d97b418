#!/usr/bin/env bash
# windows-zip.sh <staged folder> <output .zip> <source tree>: packs the staged folder (one folder
# inside it: the package's top) into a zip that two builds give byte for byte the same. Every
# entry has the time SOURCE_DATE_EPOCH (default: the source tree's last commit, else the date of
# debian/changelog's newest entry), fixed permissions and no extra fields, in sorted order; our
# jars, whose entries the JDK's jar stamps with the build time, are packed again the same way,
# their manifest first.
# The zip is written beside its final name and renamed into place.
set -euo pipefail
staged=$1 output=$2 source=$3
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    # Without git (a source tarball, a machine with no git), the newest entry of debian/changelog,
    # as Debian's own package builds take it.
    changed=$(sed -n '0,/^ -- .*>  /s/^ -- .*>  //p' "$source/debian/changelog" 2>/dev/null || true)
    SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null) \
        || { [[ -n $changed ]] && SOURCE_DATE_EPOCH=$(date -d "$changed" +%s); } \
        || {
            echo "windows-zip: set SOURCE_DATE_EPOCH (no git log of $source, no date in its debian/changelog)" >&2
            exit 1
        }
fi
export TZ=UTC LC_ALL=C  # zip stores local times; sort by bytes

# stamp <folder>: the fixed time and permissions on everything in it.
stamp() {
    find "$1" -type d -exec chmod 755 {} +
    find "$1" -type f -exec chmod 644 {} +
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}
# pack <folder> <zip> [first entry]: the folder's files, sorted, the first entry (if any) ahead.
pack() {
    local folder=$1 zip=$2 first=${3:-}
    rm -f "$zip"
    (
        cd "$folder"
        { [[ -n $first ]] && echo "$first"; find . -type f | sed 's|^\./||' | sort | grep -vxF "${first:-/}"; } \
            | zip -X -D -q -9 "$zip" -@
    )
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for jar in "$staged"/*/kestrel-*.jar "$staged"/*/tests/kestrel-*.jar; do
    rm -rf "$work/jar" && mkdir "$work/jar"
    (cd "$work/jar" && unzip -q "$jar")
    stamp "$work/jar"
    pack "$work/jar" "$work/repacked.jar" META-INF/MANIFEST.MF
    mv "$work/repacked.jar" "$jar"
done
stamp "$staged"
pack "$staged" "$(realpath "$output").part"
mv "$output.part" "$output"
