#!/bin/sh
# Builds the first-run database from the schema: make-initial-db.sh <schema.sql> <out.iad> <firebird root>
set -e
SCHEMA=$1
OUT=$2
export FIREBIRD=$3
export FIREBIRD_LOCK=$(dirname "$OUT")/.fblock
mkdir -p "$FIREBIRD_LOCK"
TMP="$OUT.tmp"
rm -f "$TMP" "$TMP.sql"
{
    echo "SET SQL DIALECT 3;"
    echo "CREATE DATABASE '$TMP' USER 'SYSDBA' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8;"
    cat "$SCHEMA"
    echo "COMMIT;"
} > "$TMP.sql"
isql-fb -q -b -e -i "$TMP.sql" >/dev/null
rm -f "$TMP.sql"
chmod 600 "$TMP"
mv -f "$TMP" "$OUT"
rm -rf "$FIREBIRD_LOCK"
