// The key's twenty-four stored queries, in creation order (the tables they
// work on are in schema.h).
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

// The stored queries in creation order.
std::span<const StoredQueryDef> storedQueryDefs();

// The texts that stored queries had in earlier versions of this program
// (keys made by them hold these): a key that holds one of them is brought
// up to date when it is opened. Any other text is not this program's.
std::span<const StoredQueryDef> earlierStoredQueryDefs();

// Whether `params` and `text`, stored under `name`, are this program's
// current definition (Current), an earlier one (Earlier) or neither.
enum class QueryOrigin { Current, Earlier, Foreign };
QueryOrigin queryOrigin(std::string_view name, std::string_view params, std::string_view text);

// Name of the ICU collation registered on every connection: case-insensitive,
// accents significant, digits by their value. Named in query texts only,
// never in the schema.
inline constexpr std::string_view kTextCollation = "icu_nocase";

}  // namespace tarsel::keydb
