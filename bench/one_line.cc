// Prints one line: what a whole run of the plug-in is measured against.
#include <iostream>

int main() {
  std::cout << "one line\n";
}
