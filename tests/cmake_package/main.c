#include "prompts.h"

extern const unsigned char english[];
extern const unsigned long english_size;
extern const unsigned long english_prompts_hash;

int main(void) {
  /* The language byte, the bank of this header's list, entry HELLO in use. */
  if (english[0] != 1 || english_prompts_hash != TAMBERLO_PROMPT_HASH) return 1;
  if (TAMBERLO_PROMPT_COUNT != 2 || TAMBERLO_PROMPT_HIGHEST != BYE || english_size < 2064) return 2;
  return english[16 + 8 * HELLO + 7] == 0xFF && english[16 + 8 * HELLO] != 0xFF ? 0 : 3;
}
