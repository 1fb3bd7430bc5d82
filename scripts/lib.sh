# SPDX-License-Identifier: GPL-3.0-or-later
# Shared helpers of the set-up scripts (sourced, not run).

# Runs a command as root: directly when we are root, through sudo otherwise.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# Installs the Debian packages listed in the given files (one name per line,
# '#' starts a comment) that are not installed yet.
install_packages() {
    local wanted=() missing=() pkg
    for list in "$@"; do
        [ -f "$list" ] || continue
        while read -r pkg; do
            pkg="${pkg%%#*}"
            pkg="$(echo "$pkg" | tr -d '[:space:]')"
            [ -n "$pkg" ] && wanted+=("$pkg")
        done < "$list"
    done
    for pkg in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing Debian packages: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# Installs the npm packages pinned in FOLDER/package.json and
# FOLDER/package-lock.json into DEST/node_modules (npm ci, exactly the
# locked versions), unless DEST already holds that lock's install. Needs
# Node.js with npm: the machine's, or Debian's packages nodejs and npm.
install_npm_packages() {
    local folder="$1" dest="$2"
    if ! command -v npm >/dev/null 2>&1; then
        echo "Installing Debian packages: nodejs npm"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nodejs npm
    fi
    mkdir -p "$dest"
    if [ -d "$dest/node_modules" ] && cmp -s "$folder/package-lock.json" "$dest/package-lock.json" &&
        cmp -s "$folder/package.json" "$dest/package.json"; then
        return 0
    fi
    cp "$folder/package.json" "$folder/package-lock.json" "$dest/"
    echo "Installing npm packages of $folder into $dest"
    (cd "$dest" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
}
