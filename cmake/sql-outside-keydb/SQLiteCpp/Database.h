// Found instead of the library's header by every target of the program but
// the key database (see tarsel_keep_sql_in_keydb in the top CMakeLists.txt).
#error "SQLite is reached through src/keydb alone: use its typed readers or keydb::Cursor"
