# Sourced by the scripts that need to know of a build's release: the
# values the build wrote down in its tree's release.env (its version, the
# version as --version says it, its packages' paths), read in one way.
#   release_value BUILD_FOLDER KEY
release_value() {
  local file=$1/release.env key=$2 value
  [[ -f $file ]] || { echo "no $file: use a package or tree that was built" >&2; return 1; }
  value=$(sed -n "s/^$key=//p" "$file")
  [[ -n $value ]] || { echo "$file says nothing of $key" >&2; return 1; }
  printf '%s\n' "$value"
}
