/*
 * Defines the two tables, once for the program, behind the inline lookups.
 */
#include "image/product_tables.h"

constexpr std::array<uint8_t, 65536> ProductTable = product_tables_detail::MakeProduct(false);
constexpr std::array<uint8_t, 65536> ComplementProductTable = product_tables_detail::MakeProduct(true);
