// The key's schema and its twenty-four stored queries, in creation order.
// The stored queries are kept in the key file (table stored_queries) by name
// and run from there; this table is what a new key is created with.
#pragma once

#include <span>
#include <string_view>

namespace tarsel::keydb {

struct StoredQueryDef {
    std::string_view name;
    // Declared parameters, comma-separated ("sr,qr"); all are integers and
    // appear in the text as :name. A declared parameter need not be used.
    std::string_view params;
    // One or more statements separated by ";". The rows affected reported for
    // the query are those of its last statement.
    std::string_view text;
};

// Statements that create info, subi and link with their indexes, in order.
std::span<const std::string_view> schemaStatements();

// The stored queries in creation order.
std::span<const StoredQueryDef> storedQueryDefs();

// Name of the ICU collation registered on every connection: case-insensitive,
// accents significant, digits by their value. Named in query texts only,
// never in the schema.
inline constexpr std::string_view kTextCollation = "icu_nocase";

}  // namespace tarsel::keydb
