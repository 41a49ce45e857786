// Subcommands that build and inspect a key: new, info, add-question,
// add-solution, add-example, edit-title, edit-example, delete,
// delete-example, delete-link, link, list.
#include <array>
#include <optional>
#include <set>

#include "cli/tool_commands.h"
#include "keydb/linking.h"
#include "keydb/record_maintenance.h"

namespace tarsel::cli {

using keydb::Blob;
using keydb::KeyDatabase;

namespace {

// Prints the number as a table of one row and one column through io.format, so the commands that
// add a record report in the same formats as the listings.
void printRecno(ToolIo& io, std::int64_t recno) {
    ResultTable t({"recno"}, true);
    t.addRow({recno});
    t.print(io.out, io.format);
}

void printDeleteCounts(ToolIo& io, const keydb::DeleteCounts& c) {
    ResultTable t({"titles", "examples", "links"}, true);
    // The braces widen each count to the 64-bit integer a cell takes; a conversion that could lose
    // digits would not compile.
    t.addRow({std::int64_t{c.titles}, std::int64_t{c.examples}, std::int64_t{c.links}});
    t.print(io.out, io.format);
}

// A solution's answ1 or a link's tof as the list windows show it: 0 "?",
// 1 "True", 2 "False", 3 "Skip" (links only); any other value as a number.
std::string stateName(std::int64_t state) {
    // The position in this array is the stored state, so the order must not change.
    constexpr std::array<const char*, 4> kNames = {"?", "True", "False", "Skip"};
    // The test for negative values guards the index as much as the upper bound does: 2 gives
    // "False", while 4 and -1 fall through and come out as "4" and "-1".
    if (state >= 0 && state < static_cast<std::int64_t>(kNames.size())) return kNames[state];
    return std::to_string(state);
}

// "WxH" of a PNG picture; "" for none or the blank picture, "?" for bytes
// that are not a PNG.
std::string pictureSize(const Blob& picture) {
    // Reads the size straight from the PNG header without decoding the image: the header chunk's
    // type stands at bytes 12 to 15, the width at 16 to 19 and the height at 20 to 23.
    const auto bytes = picture.size();
    if (bytes == 0) return "";
    const unsigned char* p = picture.data();
    // The length test must stay first: it keeps the byte tests here, and be32(20) below, which
    // reads up to byte 23, inside the blob.
    if (bytes < 24 || p[0] != 0x89 || p[1] != 'P' || p[12] != 'I' || p[15] != 'R') return "?";
    // Joins four bytes, highest first, as PNG stores them: 00 00 01 40 gives 256 + 64 = 320. Each
    // byte is widened to 32 unsigned bits before its shift, since a byte of 0x80 or more shifted
    // by 24 would overflow an int.
    auto be32 = [&](int at) {
        return (std::uint32_t{p[at]} << 24) | (std::uint32_t{p[at + 1]} << 16) |
               (std::uint32_t{p[at + 2]} << 8) | std::uint32_t{p[at + 3]};
    };
    std::uint32_t w = be32(16), h = be32(20);
    // The blank picture is told by its bytes, not by its dimensions, so another picture of the
    // same size is still listed with its width and height. Lengths are compared first because
    // std::equal takes the length from blank alone and would otherwise read past a shorter
    // picture.
    Blob blank = keydb::blankPicture();
    if (static_cast<std::size_t>(bytes) == blank.size() &&
        std::equal(blank.begin(), blank.end(), p))
        return "";
    return std::to_string(w) + "x" + std::to_string(h);
}

// Serves both "list examples" and "list branch"; the rows keep the order of the vector, and an
// empty vector gives a listing without rows.
void listExamples(ToolIo& io, const std::vector<keydb::ExampleRow>& examples) {
    RowWriter w(io.out, io.format, {"text", "recno", "branch", "picture"});
    for (const keydb::ExampleRow& e : examples) {
        // A positive lnkgo marks an example that opens a branch. pictureTooLarge is asked first,
        // so such a picture is reported as too large and never measured.
        w.row({e.text, e.recno, std::string(e.lnkgo > 0 ? "branch" : ""),
               e.pictureTooLarge() ? std::string("too large") : pictureSize(e.picture)});
    }
    w.finish();
}

// The solutions with their states. A run with a tolerance adds a column: a
// solution still possible has its number of mismatches there (answered
// questions that disagree with it), an eliminated one nothing. Without one
// a solution with a mismatch is eliminated, and the columns stay as they
// always were.
void listSolutions(ToolIo& io, keydb::KeyDatabase& db) {
    // Fetched before the writer is made, because whether it holds a value decides the columns, and
    // each row below must then have the same number of cells.
    const std::optional<run::MismatchList> mismatches = runMismatches(db);
    std::vector<std::string> columns{"title", "recno", "status"};
    if (mismatches) columns.push_back("mismatches");
    keydb::Cursor c = db.selectQuery("solset");
    RowWriter w(io.out, io.format, columns);
    while (c.next()) {
        const std::int64_t recno = c.integer("recno");
        const std::int64_t answ1 = c.integer("answ1");
        std::vector<Cell> row{c.text("title"), recno, stateName(answ1)};
        // States 0 and 1 are still possible and show their count, even when it is 0; from 2
        // ("False") on the cell is empty but still added, so the row stays as wide as the
        // headings. Both arms are spelled as Cell because the conditional needs one common type.
        if (mismatches) {
            row.push_back(answ1 >= 2 ? Cell{std::string()}
                                     : Cell{std::int64_t{run::mismatchesOf(*mismatches, recno)}});
        }
        w.row(row);
    }
    w.finish();
}

void addNew(CLI::App& app, CommandRegistry& r) {
    // The file does not exist yet, so this command goes through onKeyFile with the path instead of
    // opening a key first as the others do.
    addKeyCommand(
        app, r, "new", "create a new, empty key (an existing file is refused)",
        [](ToolIo&, const std::string& key) { onKeyFile(key, [&] { KeyDatabase::create(key); }); });
}

void addInfo(CLI::App& app, CommandRegistry& r) {
    addKeyCommand(
        app, r, "info",
        "numbers of questions, solutions, examples and links; whether run state is present",
        [](ToolIo& io, const std::string& key) {
            // Commands that only report (info and list) open the key with openKeyToRead; those
            // that change it use openKey.
            auto db = openKeyToRead(key);
            ResultTable t({"questions", "solutions", "examples", "links", "run_state"}, true);
            const keydb::KeyCounts c = keydb::keyCounts(*db);
            t.addRow({c.questions, c.solutions, c.examples, c.links, c.runState});
            t.print(io.out, io.format);
        });
}

void addTitles(CLI::App& app, CommandRegistry& r) {
    // One pass registers one command. The two differ only in name, help text and the record kind
    // handed to addTitle, so a change to the handler applies to both.
    for (auto [name, kind] : {std::pair{"add-question", keydb::RecordKind::Question},
                              std::pair{"add-solution", keydb::RecordKind::Solution}}) {
        struct Opts {
            std::string key, title;
        };
        // The parser fills these fields, and the handler reads them, after this function has
        // returned. The handler's copy of the shared pointer keeps them alive; a local object
        // captured by reference would be gone by then. Every command with its own options here
        // follows this pattern.
        auto o = std::make_shared<Opts>();
        bool question = kind == keydb::RecordKind::Question;
        auto* sub = app.add_subcommand(name, question ? "add a question; prints its record number"
                                                      : "add a solution; prints its record number");
        addKeyOption(sub, o->key);
        sub->add_option("TITLE", o->title, "title (at most 40 characters)")->required();
        // A structured binding cannot be captured by its plain name before C++20, hence kind =
        // kind.
        r.add(sub, [o, kind = kind](ToolIo& io) {
            auto db = openKey(o->key);
            printRecno(io, keydb::addTitle(*db, kind, o->title));
        });
    }

    struct EditOpts {
        std::string key, title;
        std::int64_t recno = 0;
    };
    auto e = std::make_shared<EditOpts>();
    auto* sub = app.add_subcommand("edit-title", "retitle a question or a solution");
    addKeyOption(sub, e->key);
    addRecordNumber(sub, "RECNO", e->recno, "record number of the question or solution")
        ->required();
    sub->add_option("TITLE", e->title, "new title (at most 40 characters)")->required();
    // Questions and solutions are retitled by record number alone, so the handler needs no kind,
    // unlike the add commands; it prints nothing on success.
    r.add(sub, [e](ToolIo&) {
        auto db = openKey(e->key);
        keydb::editTitle(*db, e->recno, e->title);
    });
}

void addExamples(CLI::App& app, CommandRegistry& r) {
    struct AddOpts {
        std::string key, text, picture;
        // A branchOf of 0 means that --branch-of was not given; the handler tests it that way.
        std::int64_t owner = 0, branchOf = 0;
    };
    auto a = std::make_shared<AddOpts>();
    auto* add = app.add_subcommand(
        "add-example",
        "add an example to a question or solution, or to the branch of one of its examples; "
        "prints its record number");
    addKeyOption(add, a->key);
    addRecordNumber(add, "OWNER", a->owner, "record number of the question or solution")
        ->required();
    add->add_option("TEXT", a->text, "example text (at most 255 characters)")->required();
    addRecordNumber(add, "--branch-of", a->branchOf, "add to the branch of this example");
    add->add_option("--picture", a->picture,
                    "picture file (PNG, JPEG, BMP, GIF), scaled to fit the picture box")
        ->check(CLI::ExistingFile);
    r.add(add, [a](ToolIo& io) {
        auto db = openKey(a->key);
        Blob picture = a->picture.empty() ? Blob{} : readPicture(a->picture);
        // OWNER is checked whether or not a branch is named, so a wrong owner is reported before
        // the parent example is looked up.
        if (!keydb::recordKind(*db, a->owner))
            throw ToolError("No question or solution " + std::to_string(a->owner));
        if (a->branchOf) {
            auto parent = keydb::exampleRow(*db, a->branchOf);
            if (!parent) throw ToolError("No example " + std::to_string(a->branchOf));
            // addBranchExample receives only the parent, so a mismatch with OWNER has to be caught
            // here. With OWNER 7 and a parent whose subno is 9, the new example would otherwise go
            // under record 9 while the user named 7.
            if (parent->subno != a->owner)
                throw ToolError("Example " + std::to_string(a->branchOf) +
                                " does not belong to record " + std::to_string(a->owner));
            printRecno(io, keydb::addBranchExample(*db, a->branchOf, a->text, picture));
        } else {
            printRecno(io, keydb::addExample(*db, a->owner, a->text, picture));
        }
    });

    struct EditOpts {
        std::string key, text, picture;
        std::int64_t recno = 0;
    };
    auto e = std::make_shared<EditOpts>();
    auto* edit = app.add_subcommand(
        "edit-example", "change an example's text, and its picture when --picture is given");
    addKeyOption(edit, e->key);
    addRecordNumber(edit, "RECNO", e->recno, "record number of the example")->required();
    edit->add_option("TEXT", e->text, "new text (at most 255 characters)")->required();
    edit->add_option("--picture", e->picture,
                     "new picture file (PNG, JPEG, BMP, GIF), scaled to fit the picture box")
        ->check(CLI::ExistingFile);
    r.add(edit, [e](ToolIo&) {
        auto db = openKey(e->key);
        Blob picture;
        if (!e->picture.empty()) {
            picture = readPicture(e->picture);
        } else {
            // editExample takes text and picture together, so the stored picture is read and
            // handed back to keep it; passing the empty blob would not express "unchanged". An
            // empty optional means there is no such example, as opposed to an example whose
            // picture is empty.
            auto stored = keydb::examplePicture(*db, e->recno);
            if (!stored) throw ToolError("No example " + std::to_string(e->recno));
            picture = std::move(*stored);
        }
        keydb::editExample(*db, e->recno, e->text, picture);
    });
}

void addDeletes(CLI::App& app, CommandRegistry& r) {
    // The three delete commands share this type, but each makes its own instance, so their
    // arguments stay apart.
    struct Opts {
        std::string key;
        std::int64_t recno = 0;
    };
    auto d = std::make_shared<Opts>();
    auto* del =
        app.add_subcommand("delete", "delete a question or a solution with its examples and links");
    addKeyOption(del, d->key);
    addRecordNumber(del, "RECNO", d->recno, "record number of the question or solution")
        ->required();
    r.add(del, [d](ToolIo& io) {
        auto db = openKey(d->key);
        // The kind is needed first because questions and solutions are deleted by different
        // functions; a number that is neither ends here, before anything is deleted.
        auto kind = keydb::recordKind(*db, d->recno);
        if (!kind) throw ToolError("No question or solution " + std::to_string(d->recno));
        printDeleteCounts(io, *kind == keydb::RecordKind::Question
                                  ? keydb::deleteQuestion(*db, d->recno)
                                  : keydb::deleteSolution(*db, d->recno));
    });

    auto x = std::make_shared<Opts>();
    auto* delEx = app.add_subcommand(
        "delete-example", "delete an example with its branch and the links to any of them");
    addKeyOption(delEx, x->key);
    addRecordNumber(delEx, "RECNO", x->recno, "record number of the example")->required();
    r.add(delEx, [x](ToolIo& io) {
        auto db = openKey(x->key);
        // No lookup comes first: the deleted example is itself counted, so a count of 0 examples
        // means the number named none.
        auto counts = keydb::deleteExample(*db, x->recno);
        if (counts.examples == 0) throw ToolError("No example " + std::to_string(x->recno));
        printDeleteCounts(io, counts);
    });

    auto l = std::make_shared<Opts>();
    auto* delLink = app.add_subcommand("delete-link", "delete one link");
    addKeyOption(delLink, l->key);
    addRecordNumber(delLink, "RECNO", l->recno, "record number of the link (see list KEY links)")
        ->required();
    r.add(delLink, [l](ToolIo&) {
        auto db = openKey(l->key);
        // The number of deleted links serves as the existence test, as in delete-example.
        if (keydb::deleteLink(*db, l->recno) == 0)
            throw ToolError("No link " + std::to_string(l->recno));
    });
}

// The examples given are the complete wanted set, not additions: links missing from it are
// removed, and an empty list removes all of them.
void addLink(CLI::App& app, CommandRegistry& r) {
    struct Opts {
        std::string key;
        std::int64_t solution = 0;
        std::vector<std::int64_t> examples;
    };
    auto o = std::make_shared<Opts>();
    auto* sub = app.add_subcommand(
        "link", "link a solution to exactly these examples of questions (none: unlink it)");
    addKeyOption(sub, o->key);
    addRecordNumber(sub, "SOLUTION", o->solution, "record number of the solution")->required();
    addRecordNumber(sub, "EXAMPLE", o->examples, "examples of questions that open no branch");
    r.add(sub, [o](ToolIo& io) {
        auto db = openKey(o->key);
        // recordKind returns an optional, and an empty one compares unequal to any kind, so this
        // one test refuses both an unknown number and a question.
        if (keydb::recordKind(*db, o->solution) != keydb::RecordKind::Solution)
            throw ToolError("Record " + std::to_string(o->solution) + " is not a solution");
        // The set drops repeated arguments, so 9 9 counts as one link in the result table.
        std::set<std::int64_t> wanted(o->examples.begin(), o->examples.end());
        keydb::LinkingSession session(*db, o->solution);
        if (session.status() == keydb::LinkingStatus::NoSolutions)
            throw ToolError(std::string(keydb::kNoSolutionsMessage));
        // Without questions there is nothing to link, so asking for no links succeeds and reports
        // 0, while any example given is an error.
        if (session.status() == keydb::LinkingStatus::NoQuestions) {
            if (!wanted.empty()) throw ToolError(std::string(keydb::kNoQuestionsMessage));
        } else {
            // Every example is checked before the first toggle, so one bad number among several
            // leaves the session's rows as they were.
            for (std::int64_t srn : wanted)
                if (session.positionOf(srn) < 0)
                    throw ToolError("Example " + std::to_string(srn) +
                                    " is not an example of a question that opens no branch");
            // Only rows whose state differs from the wanted one are toggled: with 3 and 5 linked
            // and 5 and 8 wanted, 3 goes off, 8 goes on and 5 is left alone. The loop walks a
            // copy, so it stays valid whatever toggle does to the session's own rows.
            for (const auto& row : std::vector<keydb::LinkRow>(session.rows()))
                if (row.torf != (wanted.count(row.srn) > 0)) session.toggle(row.srn);
            // Called once, after the last toggle, so the session is completed with the whole new
            // set.
            session.ok();
        }
        ResultTable t({"solution", "links"}, true);
        t.addRow({o->solution, static_cast<std::int64_t>(wanted.size())});
        t.print(io.out, io.format);
    });
}

void addList(CLI::App& app, CommandRegistry& r) {
    struct Opts {
        std::string key, what;
        std::int64_t recno = 0;
    };
    auto o = std::make_shared<Opts>();
    auto* sub = app.add_subcommand(
        "list",
        "list questions, solutions or links as the list windows show them; the top-level "
        "examples of a question or solution (examples OWNER); the branch of an example "
        "(branch EXAMPLE)");
    addKeyOption(sub, o->key);
    sub->add_option("WHAT", o->what, "questions, solutions, links, examples or branch")
        ->required()
        ->check(CLI::IsMember({"questions", "solutions", "links", "examples", "branch"}));
    // Optional to the parser, since whether it is needed depends on WHAT; the handler checks that,
    // with 0 standing for "not given".
    addRecordNumber(sub, "RECNO", o->recno, "the owner (examples) or the parent example (branch)");
    r.add(sub, [o](ToolIo& io) {
        // Both misuses, a missing number and a superfluous one, are refused before the key is
        // opened.
        bool needsRecno = o->what == "examples" || o->what == "branch";
        if (needsRecno && o->recno == 0)
            throw ToolError("list " + o->what + " needs a record number", 2);
        if (!needsRecno && o->recno != 0)
            throw ToolError("list " + o->what + " takes no record number", 2);
        auto db = openKeyToRead(o->key);
        if (o->what == "questions") {
            keydb::Cursor c = db->selectQuery("qstset");
            // For a question answ1 is listed as a plain number under "example"; only for solutions
            // is the field of that name turned into a state name.
            RowWriter w(io.out, io.format, {"title", "recno", "example"});
            while (c.next()) w.row({c.text("title"), c.integer("recno"), c.integer("answ1")});
            w.finish();
        } else if (o->what == "solutions") {
            listSolutions(io, *db);
        } else if (o->what == "links") {
            keydb::Cursor c = db->selectQuery("lnkset");
            // Two headings differ from the fields they show: "exp" is read from sub and "state"
            // from tof.
            RowWriter w(io.out, io.format, {"qst", "exp", "sol", "state", "recno"});
            while (c.next())
                w.row({c.integer("qst"), c.integer("sub"), c.integer("sol"),
                       stateName(c.integer("tof")), c.integer("recno")});
            w.finish();
        } else if (o->what == "examples") {
            // Without this check a mistyped number could not be told from an owner that has no
            // examples, as both would give an empty list.
            if (!keydb::recordKind(*db, o->recno))
                throw ToolError("No question or solution " + std::to_string(o->recno));
            listExamples(io, keydb::examplesOf(*db, o->recno));
        } else {
            // The parser admits only the five words, so this last case is "branch"; the parent is
            // checked for the same reason as the owner above.
            if (!keydb::exampleRow(*db, o->recno))
                throw ToolError("No example " + std::to_string(o->recno));
            listExamples(io, keydb::branchExamples(*db, o->recno));
        }
    });
}

}  // namespace

// Each helper adds its subcommands to app and pairs them with their handlers in registry; a new
// command needs both steps.
void addKeyCommands(CLI::App& app, CommandRegistry& registry) {
    addNew(app, registry);
    addInfo(app, registry);
    addTitles(app, registry);
    addExamples(app, registry);
    addDeletes(app, registry);
    addLink(app, registry);
    addList(app, registry);
}

}  // namespace tarsel::cli
