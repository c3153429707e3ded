// zirmo_gengrid: writes the project's test grids and fields (see --help).
#include "zirmo_gengrid/gengrid.hpp"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    try {
        return zirmo::gengrid::run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << "zirmo_gengrid: " << e.what() << '\n';
        return 1;
    }
}
