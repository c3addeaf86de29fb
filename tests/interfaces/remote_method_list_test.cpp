// The remote methods the interface headers declare (the list the simulated controller is
// generated from) against the contract tables of this program: a method without a row, or
// a row for a method no header declares, fails here by name. The Python module's bound
// members are compared with the same list in tests/python/test_remote_surface.py.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "simulated_controller/method_catalogue.h"
#include "support/contract.h"

namespace zarn::test::remote_method_list_test {
namespace {

using Names = std::map<std::string, std::set<std::string>>;  // interface: methods

Names declared() {
  Names byInterface;
  for (const auto& full : sim::catalogueMethods()) {
    const size_t dot = full.find('.');
    byInterface[full.substr(0, dot)].insert(full.substr(dot + 1));
  }
  return byInterface;
}

Names listed() {
  Names byInterface;
  for (const auto& [interface, names] : contract::tables())
    for (const auto& name : names()) byInterface[interface].insert(name);
  return byInterface;
}

// "Interface.method" of each name in `a` that `b` lacks.
std::vector<std::string> missing(const Names& a, const Names& b) {
  std::vector<std::string> out;
  for (const auto& [interface, names] : a) {
    const auto other = b.find(interface);
    for (const auto& name : names)
      if (other == b.end() || other->second.count(name) == 0) out.push_back(interface + "." + name);
  }
  return out;
}

TEST(RemoteMethodList, EveryDeclaredMethodHasAContractRow) {
  const Names headers = declared(), rows = listed();
  EXPECT_EQ(missing(headers, rows), std::vector<std::string>{}) << "declared in a header, no contract row";
  EXPECT_EQ(missing(rows, headers), std::vector<std::string>{}) << "contract row, declared in no header";
}

}  // namespace
}  // namespace zarn::test::remote_method_list_test
