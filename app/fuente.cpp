// brantel-fuente: a stand-alone check, called by nothing, of whether the font "data/fonts/arial.ttf"
// lies in the folder of the program file. It only reports, on one line, and changes nothing.
#include <filesystem>
#include <iostream>
#include <system_error>

int main(int /*argc*/, char* argv[])
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path programa = fs::read_symlink("/proc/self/exe", error);
    if (error)
        programa = fs::absolute(argv[0], error);
    const fs::path fuente = programa.parent_path() / "data" / "fonts" / "arial.ttf";
    std::cout << (fs::exists(fuente, error) ? "Fuente encontrada en: " : "Fuente no encontrada en: ") << fuente.string()
              << '\n';
    return 0;
}
