@ Attributes that compilers rarely emit: Tag_compatibility with a vendor,
@ Tag_also_compatible_with holding Tag_CPU_arch 10, string and number tags
@ without a name, and a "gnu" vendor subsection.
	.syntax unified
	.cpu cortex-a8
	.eabi_attribute Tag_compatibility, 1, "gnu"
	.eabi_attribute Tag_also_compatible_with, "\006\012"
	.eabi_attribute Tag_conformance, "2.09"
	.eabi_attribute Tag_nodefaults, 0
	.eabi_attribute 78, 3
	.eabi_attribute 79, "odd-tag text"
	.gnu_attribute 4, 1
	.text
	.global f
f:	bx lr
