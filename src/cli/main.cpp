#include <CLI/CLI.hpp>
int main(int argc, char** argv) {
    CLI::App app{"tarsel-key: build and run identification keys"};
    CLI11_PARSE(app, argc, argv);
    return 0;
}
