// seed-template DATABASE: a build step. Registers the starting catalogue into a copy of the
// empty template with the same registrations the setup runs (RegisterKeyword once per node, in
// order), so that the seeded template holds exactly the rows, ids and generator values of a
// seed made at run time. DATABASE is a plain path: the client library opens it with its
// in-process engine, which needs no server and no password (the caller gives the engine a
// private lock folder). Exit status 0 when all 68 nodes were registered, else 1.
#include <exception>
#include <iostream>

#include "keywords/Catalogue.h"
#include "keywords/SeedTree.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " DATABASE\n";
    return 2;
  }
  try {
    TCatalogue catalogue;
    catalogue.dhaupt().SetDatabaseName(argv[1]);
    catalogue.dhaupt().Params().Add("user_name=SYSDBA");
    catalogue.dhaupt().SetConnected(true);
    const std::vector<std::int32_t> ids = catalogue.RegisterSeedTree();
    catalogue.dhaupt().CloseConnection();
    for (std::int32_t id : ids) {
      if (id != TCatalogue::kKeywordFailed) continue;
      try {
        if (catalogue.FirstFailure()) std::rethrow_exception(catalogue.FirstFailure());
      } catch (const std::exception& e) {
        std::cerr << argv[1] << ": " << e.what() << "\n";
      }
      std::cerr << argv[1] << ": not every seed node could be registered\n";
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
}
