// Pure gases named NITROGEN, OXYGEN, WATER and ARGON (library "FAKE") on NASA
// polynomials and transport fits, for the NASA mixing rule; ARGON has no
// interaction data. Installed in the pure-gas factory for the life of the
// guard.
#pragma once

namespace korvella::test {

class FakeNasaGases {
 public:
  FakeNasaGases();
  ~FakeNasaGases();
  FakeNasaGases(const FakeNasaGases&) = delete;
  FakeNasaGases& operator=(const FakeNasaGases&) = delete;
};

}  // namespace korvella::test
