#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian package of Ticklane: installs what that needs when it is missing, builds
# the program alone as a Release build in build-package/ with Debian's hardening flags,
# packages it with CPack's DEB generator and checks the package with lintian, which must
# report no error.
#   scripts/package.sh     makes build-package/ticklane_VERSION-1_ARCH.deb
# Install it with "sudo apt install ./build-package/ticklane_*.deb"; each user's task file
# and settings are then made in ~/.config/ticklane at their first start.
set -euo pipefail
cd "$(dirname "$0")/.."

# What the program needs (as scripts/setup.sh installs it), and the Debian tools that make
# and check the package.
scripts/install_packages.sh cmake make g++ qt6-base-dev dpkg-dev file gzip lintian

dir=build-package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTICKLANE_BUILD_TESTS=OFF \
    -DTICKLANE_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" \
    "-DCMAKE_MODULE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target ticklane
rm -f "$dir"/ticklane_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
package=$(ls "$dir"/ticklane_*.deb)
lintian --fail-on error --info "$package"
echo "Made $package ($(du -k "$package" | cut -f1) kB)"
