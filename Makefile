# Hushwave — the two set-up commands are `make run` and `make test`; both install what they need.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
RELEASE_DIR := build/cmake-release
ASAN_DIR := build/cmake-asan

.PHONY: run test build web host smoke bench format lint bootstrap clean install

PREFIX ?= /usr/local

bootstrap:
	@scripts/bootstrap

web: bootstrap
	cd web && npx tsc --noEmit && npx vite build --logLevel warn

host: web
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
	cmake --build $(RELEASE_DIR) -j$(JOBS)

# The front end (Vite) and the host (CMake), into build/.
build: host

run: build
	@scripts/run-app

test: build
	@scripts/test-env scripts/run-tests

# Starts the app under a virtual display, opens the panel and saves build/smoke.png, then the
# radio views under build/screenshots/.
smoke: build
	@scripts/test-env scripts/smoke

bench: build
	@scripts/test-env scripts/run-bench

format: bootstrap
	cd web && npx biome format --write src tests ../e2e ../bench
	find native bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

lint: bootstrap
	cd web && npx biome check src tests && npx tsc --noEmit

# The host, its desktop entry, icons and metainfo under PREFIX (DESTDIR is honoured).
install: build
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(RELEASE_DIR) -j$(JOBS)
	cmake --install $(RELEASE_DIR)

clean:
	rm -rf build
